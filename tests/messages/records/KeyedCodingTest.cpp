/*
 * Checks how records are written as keyed JSON text and read back, and how a failed read reports
 * its place and cause. Most tests pass text through read and either compare the record with the
 * expected one or catch the DecodingError and compare its path and case. One fully populated
 * message serves the key check, the round trips and the random changes, while a minimal message is
 * altered one member at a time for the failure cases. The last test damages valid text at random
 * and demands that a read either succeeds and round-trips or throws a DecodingError.
 */
#include "messages/records/KeyedCoding.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "messages/records/Call.h"
#include "messages/records/Conversation.h"
#include "messages/records/ExhibitOptions.h"
#include "messages/records/Message.h"
#include "messages/records/Redaction.h"
#include "messages/records/SourceInfo.h"
#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
template <class Record>
std::string written(const Record& record) {
    // Goes through the JSON value first, whose object members are held in key order, so the
    // expected texts below list their keys alphabetically.
    return KeyedCoding::write(writeValue(record));
}

/// The coding path and case of the failure to read `text` as a `Record`.
template <class Record>
std::pair<std::string, DecodingError::Case> failure(std::string_view text) {
    // Only a DecodingError counts as the expected failure; an exception of another type escapes
    // and fails the calling test.
    try {
        (void)KeyedCoding::read<Record>(text);
    } catch (const DecodingError& error) {
        return {error.codingPath(), error.kind()};
    }
    // Reached only when the read succeeded. FAIL() cannot be used here because it returns without
    // a value, so the failure is recorded and an empty pair goes back to the caller.
    ADD_FAILURE() << "read " << text;
    return {};
}

// Holds the required members and leaves out optional ones such as guid, so that removing or
// replacing any one of these can be blamed for a failed read.
constexpr std::string_view minimalMessage =
    R"({"id":"m","date":1,"sender":{"handle":"h","isMe":false},"isFromMe":false,"service":"SMS","text":"",)"
    R"("attachments":[],"isEdited":false,"isUnsent":false,"reactions":[],"source":"macMessages",)"
    R"("evidenceID":"id:m","previousVersions":[],"bodyUndecodable":false,"mergedIDs":["m"],)"
    R"("reactionEvents":[],"recoveredTextSources":[]})";

std::string messageWith(std::string_view key, std::string_view json) {
    nlohmann::json object = nlohmann::json::parse(minimalMessage);
    // An empty string removes the member, and anything else must be valid JSON to put in its
    // place. That is why a string value needs its own quotes, as in R"("sms")", and why "null"
    // gives a present member holding null.
    if (json.empty()) {
        object.erase(std::string(key));
    } else {
        object[std::string(key)] = nlohmann::json::parse(json);
    }
    return object.dump();
}

Message fullMessage() {
    // Sets every optional field, since the key check compares the written members with the full
    // list of keys. The values are also picked to be hard to carry: a negative and a fractional
    // date, quotes, a newline and an emoji in the text, and a byte count of 2^53 + 1, which a
    // double would round to an even neighbour. The second attachment and second version leave
    // optionals out, so both shapes are covered.
    Message message({
        .id = "backup-0a1b2c3d4e5f:17",
        .guid = "5B7C-11",
        .date = 730'000'000.25,
        .dateRead = 730'000'100,
        .dateDelivered = -0.5,
        .dateEdited = 730'000'200,
        .sender = Participant{.handle = "+12025550123", .displayName = "Ann Example", .isMe = false},
        .isFromMe = false,
        .service = Service::rcs,
        .text = "caf\u00e9 \U0001F600 \"quoted\"\n",
        .attachments = {Attachment({.id = "at-1",
                                    .filename = "IMG 0001.HEIC",
                                    .mimeType = "image/heic",
                                    .byteCount = 9'007'199'254'740'993,
                                    .localURL = *FileURL::fromPath("/tmp/Attachments/IMG 0001%.HEIC"),
                                    .storedPath = "~/Library/Messages/Attachments/IMG 0001.HEIC",
                                    .sourceEntryID = "mac"}),
                        Attachment({.id = "at-2", .filename = "b.pdf", .isAvailable = true})},
        .isEdited = true,
        .isUnsent = true,
        .reactions = {"Loved by Me"},
        .replyToGUID = "5B7C-10",
        .source = SourceKind::iPhoneBackup,
        .dateUnsent = 730'000'300,
        .previousVersions = {MessageVersion{.date = 1.5, .text = "first"},
                             MessageVersion{.date = {}, .text = ""}},
        .bodyUndecodable = true,
        .recoveredText = "recovered",
        .mergedIDs = std::vector<std::string>{"mac:3", "backup-0a1b2c3d4e5f:17"},
    });
    // The handle and name are empty but present, so they must be written rather than treated as
    // absent.
    ReactionEvent reaction({.guid = "r1",
                            .date = 730'000'050,
                            .actorHandle = "",
                            .actorName = "",
                            .isFromMe = true,
                            .kind = 2006,
                            .part = 2,
                            .emoji = "\U0001F600"});
    message.reactionEvents = {reaction, ReactionEvent({.actorHandle = "h", .kind = 2000, .isRemoval = true})};
    message.reactionEvents[1].part = 123'456;  // kept as assigned
    message.recoveredTextSources = {SourceKind::macMessages, SourceKind::iPhoneBackup};
    return message;
}

/// The coding keys of `Record` must be exactly the members written for a record with every
/// optional field set, and each must read back as its case.
template <class Record>
void expectCodingKeys(const Record& populated) {
    using Keys = typename Record::CodingKeys;
    std::vector<std::string> keys;
    // Going from case to name and back shows that no two cases share a name.
    for (const Keys key : platform::allCases<Keys>) {
        keys.emplace_back(rawValue(key));
        EXPECT_EQ(platform::fromRaw<Keys>(rawValue(key)), key);
    }
    std::vector<std::string> members;
    const nlohmann::json json = writeValue(populated);
    for (const auto& member : json.items()) members.push_back(member.key());
    // Only the keys need sorting: the JSON object already yields its members in that order.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, members);
    // Key names are matched with their letter case, so "ID" is not "id".
    EXPECT_EQ(platform::fromRaw<Keys>("ID"), std::nullopt);
}

TEST(KeyedCodingTest, CodingKeysNameEveryField) {
    // Each record handed over has its optionals set; one left absent would be missing from the
    // written members and make the lists differ. This is why the first attachment and first
    // reaction are used and not the second ones.
    const Message message = fullMessage();
    expectCodingKeys(message);
    expectCodingKeys(message.sender);
    expectCodingKeys(message.attachments[0]);
    expectCodingKeys(message.previousVersions[0]);
    expectCodingKeys(message.reactionEvents[0]);
    const ConversationEvent event{
        .id = "e", .guid = "g", .actor = message.sender, .target = message.sender, .newTitle = "t"};
    expectCodingKeys(event);
    expectCodingKeys(Conversation{.firstDate = 1, .lastDate = 2, .chatIdentifier = "c", .groupID = "g"});
    expectCodingKeys(
        SourceInfo{.deviceName = "d", .systemVersion = "17.4", .capturedAt = 1, .ownerHandle = "o"});
    expectCodingKeys(Call{});
    Redaction redaction;
    // Empty but present is enough for the member to be written.
    redaction.textSHA256 = "";
    expectCodingKeys(redaction);
    expectCodingKeys(
        ExhibitOptions{.caseName = "c", .exhibitLabel = "e", .preparedBy = "p", .batesPrefix = "b"});
    EXPECT_EQ(rawValue(Message::CodingKeys::recoveredTextSources), "recoveredTextSources");
}

TEST(KeyedCodingTest, LeavesAbsentOptionalsOut) {
    const Participant participant{.handle = "h", .displayName = {}, .isMe = false};
    EXPECT_EQ(written(participant), R"({"handle":"h","isMe":false})");
    EXPECT_EQ(KeyedCoding::read<Participant>(R"({"handle":"h","isMe":false})"), participant);
    // A null reads as an absent optional, and the unknown member "x" is skipped instead of
    // refused.
    EXPECT_EQ(KeyedCoding::read<Participant>(R"({"handle":"h","displayName":null,"isMe":false,"x":[1]})"),
              participant);
}

TEST(KeyedCodingTest, ReadsRedactionsWithTheirDefaults) {
    // Only the message id is required here. Writing the record back spells out the defaults, so
    // the text grows from one member to six, while the absent hash stays out.
    const auto redaction = KeyedCoding::read<Redaction>(R"({"messageID":"m"})");
    EXPECT_TRUE(redaction.ranges().empty());
    EXPECT_TRUE(redaction.redactText);
    EXPECT_FALSE(redaction.redactAttachments);
    EXPECT_TRUE(redaction.terms.empty());
    EXPECT_EQ(redaction.textSHA256, std::nullopt);
    EXPECT_FALSE(redaction.wordsOnly);
    EXPECT_EQ(written(redaction),
              R"({"messageID":"m","ranges":[],"redactAttachments":false,"redactText":true,"terms":[],)"
              R"("wordsOnly":false})");
    EXPECT_FALSE(KeyedCoding::read<Redaction>(R"({"messageID":"m","redactText":false})").redactText);
    // For a member with a default, null gives that default, not false.
    EXPECT_TRUE(KeyedCoding::read<Redaction>(R"({"messageID":"m","redactText":null})").redactText);
}

TEST(KeyedCodingTest, NormalizesRangesOnReading) {
    // Negative bounds are raised to 0, so [-4,3] becomes 0 to 3 and [-5,-2] becomes the empty
    // range at 0. The range [5,2] is refused because it ends before it starts, which raising to 0
    // cannot mend.
    EXPECT_EQ(KeyedCoding::read<Redaction>(R"({"messageID":"m","ranges":[[-4,3],[-5,-2]]})").ranges(),
              (std::vector<HalfOpenRange>{{0, 3}, {0, 0}}));
    EXPECT_EQ(failure<Redaction>(R"({"messageID":"m","ranges":[[5,2]]})"),
              std::make_pair(std::string("ranges[0]"), DecodingError::Case::dataCorrupted));
    // The path goes down to the bad bound, the second number of the second range. A range with
    // three numbers is wrong as a whole, so its path stops at the range.
    EXPECT_EQ(failure<Redaction>(R"({"messageID":"m","ranges":[[1,2],[0,1.5]]})").first, "ranges[1][1]");
    EXPECT_EQ(failure<Redaction>(R"({"messageID":"m","ranges":[[1,2,3]]})").first, "ranges[0]");
    EXPECT_EQ(failure<Redaction>(R"({"messageID":"m","redactText":"yes"})"),
              std::make_pair(std::string("redactText"), DecodingError::Case::typeMismatch));
}

TEST(KeyedCodingTest, NamesThePathOfTheFailingMember) {
    using Case = DecodingError::Case;
    // A missing member is keyNotFound, a null one valueNotFound, a value of the wrong type
    // typeMismatch, and a value of the right type that is not acceptable dataCorrupted, such as
    // "sms" for a service spelled "SMS". For kind, 1e30 is a floating-point number and mismatches,
    // while 9223372036854775808 is an integer one above the signed 64-bit maximum and counts as
    // corrupt. Text that is not JSON or not UTF-8 fails before any member is reached, so its path
    // is empty.
    const std::tuple<std::string, std::string, Case> cases[] = {
        {messageWith("mergedIDs", ""), "mergedIDs", Case::keyNotFound},
        {messageWith("attachments", ""), "attachments", Case::keyNotFound},
        {messageWith("text", "null"), "text", Case::valueNotFound},
        {messageWith("service", R"("sms")"), "service", Case::dataCorrupted},
        {messageWith("sender", R"({"handle":"h","isMe":"no"})"), "sender.isMe", Case::typeMismatch},
        {messageWith("date", R"("1")"), "date", Case::typeMismatch},
        {messageWith("attachments", R"([{"id":"a","filename":"f","isAvailable":true,"byteCount":3.5}])"),
         "attachments[0].byteCount",
         Case::typeMismatch},
        {messageWith("attachments", R"([{"id":"a","filename":"f","isAvailable":true,"localURL":"a/b"}])"),
         "attachments[0].localURL",
         Case::dataCorrupted},
        {messageWith("reactionEvents",
                     R"([{"actorHandle":"","isFromMe":true,"kind":1e30,"part":0,)"
                     R"("isRemoval":false}])"),
         "reactionEvents[0].kind",
         Case::typeMismatch},
        {messageWith("reactionEvents",
                     R"([{"actorHandle":"","isFromMe":true,"kind":"3","part":0,)"
                     R"("isRemoval":false}])"),
         "reactionEvents[0].kind",
         Case::typeMismatch},
        {messageWith("reactionEvents",
                     R"([{"actorHandle":"","isFromMe":true,"kind":9223372036854775808,)"
                     R"("part":0,"isRemoval":false}])"),
         "reactionEvents[0].kind",
         Case::dataCorrupted},
        {messageWith("recoveredTextSources", R"(["macMessages",7])"),
         "recoveredTextSources[1]",
         Case::typeMismatch},
        {messageWith("reactions", "{}"), "reactions", Case::typeMismatch},
        {"[]", "", Case::typeMismatch},
        {"{", "", Case::dataCorrupted},
        {"{\"id\":\"\xff\"}", "", Case::dataCorrupted},
    };
    for (const auto& [text, path, kind] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failure<Message>(text), std::make_pair(path, kind));
    }
    // The unaltered message must read; otherwise the failures above could come from the template
    // and not from the change made to it.
    EXPECT_NO_THROW((void)KeyedCoding::read<Message>(minimalMessage));
    EXPECT_EQ(KeyedCoding::read<Message>(messageWith("service", R"("SMS")")).service, Service::sms);
    // An empty list stays empty and is not refilled with the message's own id.
    EXPECT_EQ(KeyedCoding::read<Message>(messageWith("mergedIDs", "[]")).mergedIDs,
              std::vector<std::string>{});
}

TEST(KeyedCodingTest, ErrorTextsNameThePathAndTheCause) {
    try {
        (void)KeyedCoding::read<Conversation>(
            R"({"id":"c","title":"t","participants":[{"handle":"h","isMe":false},{"handle":"h"}],"isGroup":true,)"
            R"("messageCount":1,"source":"macMessages","events":[],"earlierEvents":[]})");
        FAIL() << "read";
    } catch (const DecodingError& error) {
        // The first participant is complete and the second lacks isMe, so the index is 1. The full
        // text is the path, a colon and the cause, and cause() gives the last part alone.
        EXPECT_STREQ(error.what(), "participants[1].isMe: required key is missing");
        EXPECT_EQ(error.cause(), "required key is missing");
    }
}

TEST(KeyedCodingTest, ReadsCallsWithFreeServiceText) {
    const auto call =
        KeyedCoding::read<Call>(R"({"id":"call:1","date":2.5,"duration":-0.0,"direction":"missed",)"
                                R"("participant":{"handle":"Unknown","isMe":false},"service":"anything"})");
    // A call's service is free text, unlike a message's, which must be one of the known names. The
    // direction is checked against known names, so "Missed" with a capital fails below.
    EXPECT_EQ(call.service, "anything");
    EXPECT_EQ(call.direction, CallDirection::missed);
    EXPECT_EQ(KeyedCoding::read<Call>(written(call)), call);
    // The empty participant would fail as well, so the reported path also shows that the direction
    // is read first.
    EXPECT_EQ(
        failure<Call>(R"({"id":"c","date":1,"duration":1,"direction":"Missed","participant":{}})").first,
        "direction");
}

TEST(KeyedCodingTest, ReadsExhibitOptionsWithAKnownTimeZone) {
    // The offset given beside the identifier is ignored on reading and not written again; the
    // identifier alone carries the zone.
    const auto options = KeyedCoding::read<ExhibitOptions>(
        R"({"batesStart":1,"includeCoverPage":true,"includeVerificationPage":false,)"
        R"("timeZone":{"identifier":"Europe/London","secondsFromGMT":0}})");
    EXPECT_EQ(options.caseName, std::nullopt);
    EXPECT_EQ(options.timeZone.identifier(), "Europe/London");
    EXPECT_EQ(written(options),
              R"({"batesStart":1,"includeCoverPage":true,"includeVerificationPage":false,)"
              R"("timeZone":{"identifier":"Europe/London"}})");
    // An unknown zone is reported at the identifier inside timeZone, while leaving the zone out
    // altogether is reported at timeZone itself.
    EXPECT_EQ(
        failure<ExhibitOptions>(R"({"batesStart":1,"includeCoverPage":true,"includeVerificationPage":false,)"
                                R"("timeZone":{"identifier":"Nowhere/City"}})"),
        std::make_pair(std::string("timeZone.identifier"), DecodingError::Case::dataCorrupted));
    EXPECT_EQ(failure<ExhibitOptions>(R"({"includeCoverPage":true,"includeVerificationPage":false,)"
                                      R"("timeZone":{"identifier":"UTC"}})")
                  .first,
              "batesStart");
    EXPECT_EQ(
        failure<ExhibitOptions>(R"({"batesStart":1,"includeCoverPage":true,"includeVerificationPage":false})")
            .first,
        "timeZone");
}

TEST(KeyedCodingTest, RoundTripsEveryRecord) {
    const Message message = fullMessage();
    EXPECT_EQ(KeyedCoding::read<Message>(written(message)), message);
    // Looks at the number itself instead of leaving it to the comparison of whole messages.
    EXPECT_EQ(KeyedCoding::read<Message>(written(message)).reactionEvents[1].part, 123'456);

    // The negative message count is deliberate: reading must return it as written, with no lower
    // limit applied.
    Conversation conversation{.id = "chat1",
                              .title = "Trip",
                              .participants = {message.sender, Participant{.handle = "", .isMe = true}},
                              .isGroup = true,
                              .messageCount = -3,
                              .firstDate = 1,
                              .lastDate = 2,
                              .source = SourceKind::iPhoneBackup,
                              .chatIdentifier = "chat1",
                              .groupID = "G"};
    // This event has every field filled, including an empty new title that must not turn into an
    // absent one; the earlier event below leaves its optionals out.
    conversation.events = {
        ConversationEvent{.id = "e1",
                          .guid = "g",
                          .date = 3,
                          .kind = ConversationEvent::Kind::memberAdded,
                          .actor = message.sender,
                          .target = Participant{.handle = "bob@example.com", .isMe = false},
                          .newTitle = "",
                          .source = SourceKind::iPhoneBackup}};
    conversation.earlierEvents = {ConversationEvent{.id = "e0", .kind = ConversationEvent::Kind::renamed}};
    EXPECT_EQ(KeyedCoding::read<Conversation>(written(conversation)), conversation);

    const SourceInfo info{.kind = SourceKind::iPhoneBackup,
                          .label = "iPhone backup (encrypted)",
                          .path = "/backups/x",
                          .deviceName = "Ann's iPhone",
                          .systemVersion = "17.4",
                          .capturedAt = 1e9,
                          .ownerHandle = "+447700900123"};
    EXPECT_EQ(KeyedCoding::read<SourceInfo>(written(info)), info);

    Redaction redaction("m", {{1, 4}}, false, true);
    redaction.terms = {"secret"};
    // Sixty-four characters is the length of a SHA-256 digest in hex.
    redaction.textSHA256 = std::string(64, 'a');
    redaction.wordsOnly = true;
    EXPECT_EQ(KeyedCoding::read<Redaction>(written(redaction)), redaction);

    // The smallest 64-bit integer tests the far end of the range, where a detour through a double
    // or an unsigned type could lose the value or its sign.
    const ExhibitOptions options{.caseName = "Case",
                                 .exhibitLabel = "A",
                                 .preparedBy = "P",
                                 .batesPrefix = "ABC",
                                 .batesStart = std::numeric_limits<std::int64_t>::min(),
                                 .includeCoverPage = true,
                                 .includeVerificationPage = true,
                                 .timeZone = workbook::TimeZone("America/New_York")};
    EXPECT_EQ(KeyedCoding::read<ExhibitOptions>(written(options)), options);
}

/// Bytes of keyed text with some of them changed, dropped or repeated.
std::string mutated(std::string text, std::mt19937& random) {
    std::uniform_int_distribution<int> operation(0, 3);
    std::uniform_int_distribution<int> byte(0, 255);
    const int changes = 1 + static_cast<int>(random() % 4);
    // Makes one to four changes, and stops once the text is empty because the position below is
    // taken modulo its size.
    for (int change = 0; change < changes && !text.empty(); ++change) {
        const std::size_t at = random() % text.size();
        switch (operation(random)) {
            case 0: text[at] = static_cast<char>(byte(random)); break;
            // Erasing and copying may reach past the end; the string functions cut the length to
            // what is left.
            case 1: text.erase(at, 1 + random() % 8); break;
            case 2: text.insert(at, text.substr(at, 1 + random() % 16)); break;
            // The literal has 14 characters, matching the modulus, so its closing NUL is never
            // picked. They are characters of JSON syntax, numbers and literals, which hit the
            // parser's branches more often than random bytes would.
            case 3: text.insert(at, std::string(1, "[]{}\",:0-e.9tn"[random() % 14])); break;
        }
    }
    return text;
}

/// Reads `text` as `Record`; whatever reads must write back and read as the same record.
template <class Record>
bool readsAndRoundTrips(const std::string& text) {
    // A read may end in only two accepted ways, a record or a DecodingError; any other exception
    // leaves the function and fails the test.
    try {
        const Record record = KeyedCoding::read<Record>(text);
        EXPECT_EQ(KeyedCoding::read<Record>(written(record)), record) << text;
        return true;
    } catch (const DecodingError& error) {
        // A refusal has to explain itself, so an empty error text counts as a failure.
        EXPECT_NE(std::string(error.what()), "");
        return false;
    }
}

int readsAsRecords(const std::string& text) {
    // Adds up the true results, giving 0 to 8 for a text. Each text is tried as every one of these
    // types, so most attempts are given members meant for another record.
    return readsAndRoundTrips<Message>(text) + readsAndRoundTrips<Redaction>(text) +
           readsAndRoundTrips<Conversation>(text) + readsAndRoundTrips<ExhibitOptions>(text) +
           readsAndRoundTrips<Call>(text) + readsAndRoundTrips<SourceInfo>(text) +
           readsAndRoundTrips<ConversationEvent>(text) + readsAndRoundTrips<Participant>(text);
}

TEST(KeyedCodingTest, HostileInputFailsCleanly) {
    // The fixed seed makes a run repeatable with the same standard library; the distributions may
    // give other numbers with a different one.
    std::mt19937 random(28);
    Conversation conversation{.id = "c", .participants = {Participant{.handle = "h", .isMe = false}}};
    conversation.events = {ConversationEvent{.id = "e", .actor = Participant{.handle = "a", .isMe = true}}};
    const std::string samples[] = {
        written(fullMessage()),
        written(Redaction("m", {{1, 4}}, true, false)),
        std::string(minimalMessage),
        written(conversation),
        written(ExhibitOptions{.batesPrefix = "A", .timeZone = workbook::TimeZone("Europe/Paris")}),
        written(Call{
            .id = "call:1", .participant = Participant{.handle = "h", .isMe = false}, .service = "Phone"}),
    };
    int read = 0;
    for (int round = 0; round < 1200; ++round) {
        // The six samples take turns, so each is damaged 200 times in the 1200 rounds.
        read += readsAsRecords(mutated(samples[round % std::size(samples)], random));
    }
    // At least one changed text must still read; without this the round-trip check could go unused
    // and the test would still pass. No exact count is asked for, since it depends on the random
    // sequence.
    EXPECT_GT(read, 0);
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    // A type mismatch, not corrupt data, shows that the 200,000 levels were parsed as valid JSON
    // and the outermost array was then refused where an object is needed.
    EXPECT_EQ(failure<Message>(deep).second, DecodingError::Case::typeMismatch);
    // Spliced in as text: writing so deep a value would itself recurse too far.
    std::string deepReactions(minimalMessage);
    const std::string empty = R"("reactions":[])";
    // The searched text must match the minimal message exactly: if it were not found, replace
    // would throw for a position out of range.
    deepReactions.replace(deepReactions.find(empty),
                          empty.size(),
                          R"("reactions":)" + std::string(100'000, '[') + std::string(100'000, ']'));
    // The outermost bracket is the list of reactions itself, so its first element is an array
    // where a string is needed, and reading stops there without going down the remaining levels.
    EXPECT_EQ(failure<Message>(deepReactions),
              std::make_pair(std::string("reactions[0]"), DecodingError::Case::typeMismatch));
}
}  // namespace
}  // namespace pelliton
