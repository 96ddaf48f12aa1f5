// handle A [B] [--code C] [--region R]: what handle identity makes of A, and of A and B.

#include "messages/records/KeyedCoding.h"
#include "messages/sources/HandleIdentity.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
// Collects one or two handles, then builds the report key by key, because some entries depend on
// what was given.
int handle(const Arguments& arguments) {
    std::vector<std::string> handles;
    std::optional<std::string> code;
    std::optional<std::string> region;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        if (argument == "--code" && hasValue) {
            code = arguments[++index];
        } else if (argument == "--region" && hasValue) {
            // A third handle is refused here, as is an unknown option or a --code or --region that
            // stands last without a value.
            region = arguments[++index];
        } else if (argument.starts_with("--") || handles.size() == 2) {
            throw UsageError("unexpected argument: " + argument);
        } else {
            handles.push_back(argument);
        }
    }
    if (handles.empty()) throw UsageError("handle takes one or two handles");
    const std::string& first = handles[0];
    // The checks on a single handle work on this canonical form, while sameHandle and
    // defaultCallingCode below are given the handle as typed.
    const std::string canonical = HandleIdentity::canonical(first);
    nlohmann::json report = nlohmann::json::object();
    report["canonical"] = canonical;
    report["isPhoneNumber"] = HandleIdentity::isPhoneNumber(canonical);
    report["candidateKeys"] = HandleIdentity::candidateKeys(canonical);
    KeyedCoding::putOptional(
        report, "internationalCallingCode", HandleIdentity::internationalCallingCode(canonical));
    // The key appears only when there are two handles to compare, and this is the only use of
    // --code.
    if (handles.size() == 2) report["sameHandle"] = HandleIdentity::sameHandle(first, handles[1], code);
    // Without --region the locale's region is used, so the result can differ between machines;
    // pass --region for a repeatable one.
    KeyedCoding::putOptional(
        report,
        "defaultCallingCode",
        HandleIdentity::defaultCallingCode(first, region ? region : HandleIdentity::localeRegion()));
    print(report);
    return 0;
}

// The usage text has to be kept in step with the options parsed above.
constexpr Verb verbs[] = {
    {"handle", "handle A [B] [--code C] [--region R]", handle},
};
}  // namespace

std::span<const Verb> handleVerbs() { return verbs; }
}  // namespace pelliton::Probe
