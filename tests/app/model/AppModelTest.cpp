/*
 * Drives an AppModel over fake collaborators through adding, converting, dropping copies, the open
 * panel and export requests. Nothing runs by itself: addAndCollect fills the list,
 * executor->run(i) runs the waiting job at that index, settle lets its result reach the model, and
 * runAll finishes the rest. This lets a test fix the order in which two files are read, or act
 * between a file's hash and its claim. The list, the selection, the notice and the map from
 * content hash to owning file are the state that most tests check.
 */
#include "app/model/AppModel.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/model/AppTexts.h"
#include "app/model/UiServices.h"
#include "tests/app/model/ModelHarness.h"

namespace mirovan::testing_model {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Creation.

TEST(AppModelCreationTest, GarbageLayoutsGiveTheStartNoticeAndAreSetAside) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // setenv may invalidate the pointer getenv returned, so the value is copied first; afterwards
    // the pointer only tells whether the variable was set at all.
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", data.path().toStdString().c_str(), 1);
    // Asked for after the variable is set, so that the garbage lands in the temporary directory
    // and not among the user's own data.
    const fs::path layouts = LayoutMemory::defaultFileURL();
    fs::create_directories(layouts.parent_path());
    std::ofstream(layouts) << "{not json";

    auto memory = std::make_shared<LayoutMemory>(LayoutMemory::defaultFileURL());
    AppModel model(AppModel::Collaborators{.engine = std::make_shared<FakeEngine>(),
                                           .memory = memory,
                                           .executor = std::make_shared<ManualExecutor>(),
                                           .settings = std::make_shared<MemorySettings>(),
                                           .reader = std::make_shared<RegularFileReader>(),
                                           .scopes = std::make_shared<NoSecurityScopes>()});
    // The variable is process-wide, so it is put back as soon as the model is built. One that was
    // unset is unset again, since an empty value is not the same as none.
    if (previous) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }

    EXPECT_EQ(model.notice(), "Saved bank layouts couldn't be read, so Mirovan started with an empty list.");
    // Setting aside means that the unreadable bytes are still there, unchanged, under the same
    // name with ".bak" added.
    std::ifstream copy(layouts.string() + ".bak");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "{not json");
}

// Adding.

TEST_F(ModelTest, AddingNothingStartsNothing) {
    // An empty list must not even queue a collecting job, hence the check on the executor.
    model->add({});
    EXPECT_TRUE(executor->empty());
    EXPECT_THAT(model->files(), IsEmpty());
    EXPECT_FALSE(model->notice());
}

TEST_F(ModelTest, AFolderOfThreeIsQueuedInOrderAndRunsTwoAtATime) {
    // Written as b, a, c, so the expected a, b, c can't come from the order of creation.
    write("in/b.csv");
    write("in/a.csv");
    write("in/c.csv");
    addAndCollect({root() / "in"});

    EXPECT_THAT(names(), ElementsAre("a.csv", "b.csv", "c.csv"));
    EXPECT_EQ(model->selection(), at(0).id);
    EXPECT_THAT(phases(), ElementsAre(FilePhase::running, FilePhase::running, FilePhase::queued));
    EXPECT_EQ(model->tasks().size(), 2u);
    // The access root is the path that was given to add, here the folder, not the file found in
    // it.
    EXPECT_EQ(at(0).accessRoot, root() / "in");

    // Index 0 is a's read, which is left waiting. b's conversion queues up behind it, so b is at
    // index 1 both times and finishes before a.
    executor->run(1);  // b reads
    settle();
    executor->run(1);  // b converts
    settle();
    // b's end frees a slot, and c takes it while a is still running.
    EXPECT_THAT(phases(), ElementsAre(FilePhase::running, FilePhase::done, FilePhase::running));
    runAll();
    EXPECT_THAT(phases(), ElementsAre(FilePhase::done, FilePhase::done, FilePhase::done));
    EXPECT_THAT(model->tasks(), IsEmpty());
    // The counts are equal only if every access that was started was also stopped.
    EXPECT_EQ(scopes->started, scopes->stopped);
}

TEST_F(ModelTest, AddingListedFilesSelectsTheLastOfThemAndAddsNothing) {
    const fs::path a = write("a.csv");
    const fs::path b = write("b.csv");
    addAndCollect({a, b});
    // Cleared so that the selection checked below must come from the second add.
    model->setSelection(std::nullopt);

    // The extra "." spells b's path differently, so both spellings must be taken as one file. a is
    // given last and is therefore selected, although it stands first in the list.
    addAndCollect({root() / "." / "b.csv", a});
    EXPECT_EQ(model->files().size(), 2u);
    EXPECT_EQ(model->selection(), at(0).id);
    EXPECT_FALSE(model->notice());

    const fs::path c = write("c.csv");
    // b is listed already and adds nothing; c is appended and becomes the selection.
    addAndCollect({b, c});
    EXPECT_THAT(names(), ElementsAre("a.csv", "b.csv", "c.csv"));
    EXPECT_EQ(model->selection(), at(2).id);
}

TEST_F(ModelTest, AFileGivenDirectlyAndInsideItsFolderIsAddedOnceWithTheFirstRoot) {
    const fs::path file = write("in/a.csv");
    // The file is reached twice, first by itself and then through its folder. The first way wins,
    // so its access root is the file's own path.
    addAndCollect({file, root() / "in"});
    ASSERT_THAT(names(), ElementsAre("a.csv"));
    EXPECT_EQ(at(0).accessRoot, file);
}

TEST_F(ModelTest, NoticesTellWhatWasLeftOut) {
    struct Case {
        std::vector<std::string> given;
        std::string notice;
    };
    // At most three names are shown: five skipped files give a, b, c and an ellipsis, three give
    // all their names without one. Files of another kind come before missing ones in the notice,
    // even when they were given last, as in the final case.
    const Case cases[] = {
        {{"notes.docx"}, "\u2068notes.docx\u2069 isn't a PDF, image or CSV file, so it was skipped."},
        {{"a.doc", "b.doc", "c.doc", "d.doc", "e.doc"},
         "5 files were skipped because they aren't PDF, image or CSV files (\u2068a.doc\u2069, "
         "\u2068b.doc\u2069, \u2068c.doc\u2069, \u2026)."},
        {{"a.doc", "b.doc", "c.doc"},
         "3 files were skipped because they aren't PDF, image or CSV files (\u2068a.doc\u2069, "
         "\u2068b.doc\u2069, \u2068c.doc\u2069)."},
        {{"empty"}, "There were no PDF, image or CSV files to add."},
        // Issue 78: a path where nothing is found was said to be of another kind.
        {{"gone/March.pdf"}, "\u2068March.pdf\u2069 can't be found, so it was skipped."},
        {{"gone/a.pdf", "gone/b.csv", "notes.docx"},
         "\u2068notes.docx\u2069 isn't a PDF, image or CSV file, so it was skipped.\n"
         "2 files were skipped because they can't be found (\u2068a.pdf\u2069, \u2068b.csv\u2069)."},
    };
    fs::create_directories(root() / "empty");
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(expected);
        // Notices gather line by line, so one left from the previous case would show up in this
        // one.
        model->clearNotice();
        std::vector<fs::path> paths;
        for (const auto& name : given) {
            // The folder "empty" exists already and the "gone/" paths must not exist; the other
            // names are written to disk.
            paths.push_back(name == "empty" || name.starts_with("gone/") ? root() / name : write(name));
        }
        addAndCollect(paths);
        EXPECT_EQ(notice(), expected);
        EXPECT_THAT(model->files(), IsEmpty());
    }
}

TEST_F(ModelTest, TheFileLimitAndASkippedFileGiveTwoLines) {
    // One file more than the limit of 500.
    for (int index = 0; index < 501; ++index) write("many/" + std::to_string(index) + ".csv");
    addAndCollect({write("notes.docx"), root() / "many"});
    EXPECT_EQ(model->files().size(), 500u);
    EXPECT_EQ(notice(),
              "\u2068notes.docx\u2069 isn't a PDF, image or CSV file, so it was skipped.\n"
              "Only the first 500 files were added.");
}

// Converting.

TEST_F(ModelTest, AConvertedFileIsDoneWithOneVersionAndNoProgress) {
    engine->report =
        ConversionProgress{.phase = ConversionProgress::Phase::reading, .page = 1, .pageCount = 2};
    std::vector<QUuid> progressed;
    // Connected before adding, because the progress entry is gone again by the time runAll
    // returns; only the signal shows that it existed.
    QObject::connect(
        model.get(), &AppModel::progressChanged, [&](const QUuid& id) { progressed.push_back(id); });
    addAndCollect({write("a.csv")});
    runAll();

    const StatementFile& file = at(0);
    EXPECT_EQ(file.phase, FilePhase::done);
    EXPECT_EQ(file.version, 1);
    ASSERT_TRUE(file.base);
    // Nothing has been edited yet, so the current result still equals the converted base.
    EXPECT_EQ(file.base, file.result);
    EXPECT_EQ(file.contentHash->size(), 64u);
    EXPECT_THAT(model->progress(), IsEmpty());
    EXPECT_FALSE(progressed.empty());  // the report did arrive while the file ran

    // A report that arrives after the file is done must not bring its progress entry back.
    model->updateProgress(*engine->report, file.id);  // a late report
    EXPECT_THAT(model->progress(), IsEmpty());
}

TEST_F(ModelTest, AReportForAQueuedFileIsDropped) {
    // Two files run at a time, so the one at index 2 is still queued while the one at index 0 is
    // running.
    addAndCollect({write("a.csv"), write("b.csv"), write("c.csv")});
    model->updateProgress(ConversionProgress{}, at(2).id);
    EXPECT_THAT(model->progress(), IsEmpty());
    model->updateProgress(ConversionProgress{}, at(0).id);
    EXPECT_EQ(model->progress().size(), 1u);
}

TEST_F(ModelTest, AFileOverTheLimitFailsWithoutBeingReadOrHashed) {
    const fs::path big = write("big.csv", "");
    // truncate extends the empty file to 60 MiB without writing any data, so the test stays quick.
    ASSERT_EQ(::truncate(big.c_str(), 60 * 1'048'576), 0);
    addAndCollect({big});
    runAll();
    EXPECT_EQ(at(0).phase, FilePhase::failed);
    EXPECT_EQ(at(0).error, AppTexts::csvTooLarge("big.csv"));
    // No hash and no call to the engine show that the size was checked before the contents were
    // read.
    EXPECT_FALSE(at(0).contentHash);
    EXPECT_THAT(engine->converted, IsEmpty());
}

TEST_F(ModelTest, AFifoFailsAtOnceAsNotARegularFile) {
    const fs::path fifo = root() / "x.csv";
    // Opening a FIFO for reading normally blocks until a writer appears, so the kind of file has
    // to be settled before an ordinary read. The .csv ending gets it past the check on file names.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    addAndCollect({fifo});
    runAll();
    EXPECT_EQ(at(0).phase, FilePhase::failed);
    EXPECT_EQ(at(0).error, "Mirovan couldn't read \u201c\u2068x.csv\u2069\u201d: not a regular file");
}

TEST_F(ModelTest, AFileThatGrowsPastTheLimitWhileReadFails) {
    // The file on disk is tiny, so a size check up front passes. The reader then delivers one byte
    // more than 50 MiB, which only a check during the read can catch.
    makeModel(std::make_shared<GrowingFileReader>(50 * 1'048'576 + 1));
    addAndCollect({write("a.csv")});
    runAll();
    EXPECT_EQ(at(0).phase, FilePhase::failed);
    EXPECT_EQ(at(0).error, AppTexts::csvTooLarge("a.csv"));
    EXPECT_THAT(engine->converted, IsEmpty());
}

TEST_F(ModelTest, ReadAndEngineFailuresGiveTheirSentences) {
    // The fake engine looks up errors by file name. The text "no" doesn't appear in the sentence,
    // which is built from the case and the file's extension.
    engine->errors.emplace("odd.pdf", MirovanError(MirovanError::Case::unsupportedFile, "no"));
    const fs::path gone = write("gone.csv");
    addAndCollect({write("odd.pdf"), gone});
    // Removed after it was listed but before it is read. Had it gone before the add, it would have
    // been skipped with a notice and never listed.
    fs::remove(gone);
    runAll();
    EXPECT_EQ(at(0).error,
              "Mirovan reads PDF, image and CSV files. \u201c\u2068.pdf\u2069\u201d isn't one of them.");
    EXPECT_EQ(at(1).error,
              "Mirovan couldn't read \u201c\u2068gone.csv\u2069\u201d: No such file or directory");
    EXPECT_THAT(phases(), ElementsAre(FilePhase::failed, FilePhase::failed));
}

TEST_F(ModelTest, ACancelledConversionReleasesItsClaim) {
    addAndCollect({write("a.csv", "same")});
    executor->run(0);  // reads and claims
    settle();
    ASSERT_EQ(model->hashes().size(), 1u);
    model->cancel(at(0).id);
    // Cancelling is only a request: the file stays in the running phase until its pending job has
    // ended.
    EXPECT_EQ(at(0).phase, FilePhase::running);
    runAll();
    EXPECT_EQ(at(0).phase, FilePhase::cancelled);
    EXPECT_FALSE(at(0).error);
    // If the claim stayed behind, copy.csv below would be dropped as a copy of a file that was
    // never converted.
    EXPECT_THAT(model->hashes(), IsEmpty());

    addAndCollect({write("copy.csv", "same")});
    runAll();
    EXPECT_THAT(phases(), ElementsAre(FilePhase::cancelled, FilePhase::done));
}

// Duplicates.

TEST_F(ModelTest, TheEarlierOfTwoCopiesIsKeptWhicheverIsHashedFirst) {
    write("in/A.pdf", "same");
    write("in/B.pdf", "same");
    addAndCollect({root() / "in"});
    executor->run(1);  // B hashes first and claims
    settle();
    // A now finds its hash claimed by B. As A stands earlier in the list and B isn't converted
    // yet, A takes the claim over and B is dropped.
    runAll();
    EXPECT_THAT(names(), ElementsAre("A.pdf"));
    EXPECT_EQ(at(0).phase, FilePhase::done);
    EXPECT_EQ(notice(),
              "\u2068B.pdf\u2069 has the same contents as \u2068A.pdf\u2069, so it wasn't added again.");
    EXPECT_THAT(model->tasks(), IsEmpty());
}

TEST_F(ModelTest, ACopyOfAFileTheEngineRefusedIsDropped) {
    // The engine refuses a file only after it has been hashed, so a.pdf keeps its claim although
    // it failed, and the copy is dropped without another try.
    engine->errors.emplace("a.pdf", MirovanError(MirovanError::Case::emptyDocument));
    addAndCollect({write("a.pdf", "same")});
    runAll();
    addAndCollect({write("b.pdf", "same")});
    runAll();
    EXPECT_THAT(names(), ElementsAre("a.pdf"));
    EXPECT_EQ(notice(),
              "\u2068b.pdf\u2069 has the same contents as \u2068a.pdf\u2069, so it wasn't added again.");
}

// Issue 78: copies of one name from two folders read "March.pdf has the same contents as March.pdf".
TEST_F(ModelTest, NamesCopiesOfOneNameWithTheFoldersThatTellThemApart) {
    // Folders are added from the name upwards until the two differ. In the second case "2024" is
    // the same for both, so the names reach up to "bank" and "card".
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"Downloads/March.pdf",
         "Documents/March.pdf",
         "\u2068Documents/March.pdf\u2069 has the same contents as "
         "\u2068Downloads/March.pdf\u2069, so it wasn't added again."},
        {"bank/2024/March.pdf",
         "card/2024/March.pdf",
         "\u2068card/2024/March.pdf\u2069 has the same contents as "
         "\u2068bank/2024/March.pdf\u2069, so it wasn't added again."},
    };
    for (const auto& [first, second, expected] : cases) {
        SCOPED_TRACE(expected);
        // All cases use the same contents, so a file or claim left from the previous one would
        // make this case's first file a copy.
        model->clearAll();
        model->clearNotice();
        addAndCollect({write(first, "same")});
        runAll();
        addAndCollect({write(second, "same")});
        runAll();
        EXPECT_EQ(model->files().size(), 1u);
        EXPECT_EQ(notice(), expected);
    }
}

TEST_F(ModelTest, ACopyOfAFileThatFailedBeforeHashingIsConverted) {
    const fs::path gone = write("a.csv", "same");
    addAndCollect({gone});
    // Gone before it could be read, so it has no hash and claims nothing; b.csv is then the first
    // owner of these contents.
    fs::remove(gone);
    runAll();
    ASSERT_EQ(at(0).phase, FilePhase::failed);
    addAndCollect({write("b.csv", "same")});
    runAll();
    EXPECT_THAT(phases(), ElementsAre(FilePhase::failed, FilePhase::done));
}

// Regression: a file removed between its hash and its claim took the listed owner's claim, so the
// next copy was converted as new; and its slot was never freed.
TEST_F(ModelTest, AFileRemovedBeforeItsClaimLeavesTheOwnersClaimAndFreesItsSlot) {
    addAndCollect({write("a.csv", "same")});
    runAll();
    addAndCollect({write("b.csv", "same")});
    // There is no settle after this on purpose: the hash is computed, but the model hasn't handled
    // it yet when the file is removed.
    executor->run(0);  // b reads and hashes
    model->remove(at(1).id);
    runAll();
    EXPECT_THAT(model->tasks(), IsEmpty());
    // The one claim left must still point to a; the removed b may neither take it nor delete it.
    ASSERT_EQ(model->hashes().size(), 1u);
    EXPECT_EQ(model->hashes().begin()->second, at(0).id);

    addAndCollect({write("c.csv", "same")});
    runAll();
    EXPECT_THAT(names(), ElementsAre("a.csv"));
    EXPECT_EQ(notice(),
              "\u2068c.csv\u2069 has the same contents as \u2068a.csv\u2069, so it wasn't added again.");
}

// Regression: retrying the earlier copy of a converted file removed the converted one with its edits.
TEST_F(ModelTest, RetryingTheEarlierCopyOfAConvertedFileKeepsTheConvertedOne) {
    write("in/A.pdf", "same");
    write("in/B.pdf", "same");
    addAndCollect({root() / "in"});
    // With A cancelled, B is free to own the claim and be converted.
    model->cancel(at(0).id);
    runAll();
    ASSERT_THAT(phases(), ElementsAre(FilePhase::cancelled, FilePhase::done));
    const QUuid converted = at(1).id;
    model->setEdit(converted, 0, TxEdit{.description = "Edited"});
    model->setEdit(converted, 1, TxEdit{.amount = dec("1.00")});

    // A stands earlier, which decides between two unconverted copies, but B is converted and
    // carries edits that would be lost with it. So here the retried A goes.
    model->retry(at(0).id);
    runAll();
    EXPECT_THAT(names(), ElementsAre("B.pdf"));
    EXPECT_EQ(at(0).id, converted);
    EXPECT_EQ(at(0).edits.size(), 2u);
    EXPECT_EQ(notice(),
              "\u2068A.pdf\u2069 has the same contents as \u2068B.pdf\u2069, so it wasn't added again.");
}

// Regression: a second notice replaced the first, so a file left the list unexplained.
TEST_F(ModelTest, TwoDuplicatesInOneDropGiveTwoLines) {
    addAndCollect({write("a.csv", "same")});
    runAll();
    // Both copies come from one add, and each must leave its own line in the notice, in list
    // order.
    write("in/b.csv", "same");
    write("in/c.csv", "same");
    addAndCollect({root() / "in"});
    runAll();
    EXPECT_THAT(names(), ElementsAre("a.csv"));
    EXPECT_EQ(notice(),
              "\u2068b.csv\u2069 has the same contents as \u2068a.csv\u2069, so it wasn't added again.\n"
              "\u2068c.csv\u2069 has the same contents as \u2068a.csv\u2069, so it wasn't added again.");
}

TEST_F(ModelTest, ASkippedFileAndACopyInOneAddGiveTwoLines) {
    // The skipped file is known while collecting, the copy only after hashing, so the later line
    // must be appended to the earlier one.
    addAndCollect({write("a.csv", "same"), write("notes.docx"), write("a-copy.csv", "same")});
    runAll();
    EXPECT_THAT(names(), ElementsAre("a.csv"));
    EXPECT_EQ(at(0).phase, FilePhase::done);
    EXPECT_EQ(notice(),
              "\u2068notes.docx\u2069 isn't a PDF, image or CSV file, so it was skipped.\n"
              "\u2068a-copy.csv\u2069 has the same contents as \u2068a.csv\u2069, so it wasn't added again.");
}

// Export requests and the open panel.

class ChoosingUi final : public UiServices {
public:
    // Returned as it stands; left empty, it acts as a cancelled panel.
    std::vector<fs::path> choice;
    std::string title;
    std::string accept;
    [[nodiscard]] std::vector<fs::path> chooseStatements(std::string_view shownTitle,
                                                         std::string_view acceptLabel) override {
        // The views are copied into strings because what they point to need not outlive the call.
        title = shownTitle;
        accept = acceptLabel;
        return choice;
    }
};

TEST_F(ModelTest, TheOpenPanelAddsWhatWasChosenAndNothingWhenCancelled) {
    // Shared with the model, so the test can change the choice and read the texts after handing it
    // over.
    auto ui = std::make_shared<ChoosingUi>();
    AppModel::Collaborators parts = collaborators();
    parts.ui = ui;
    model = std::make_unique<AppModel>(std::move(parts));
    model->showOpenPanel();
    EXPECT_TRUE(executor->empty());
    EXPECT_EQ(ui->title,
              "Choose bank or card statements (PDF, scanned PDF, image or CSV), or a folder of them");
    EXPECT_EQ(ui->accept, "Add");
    ui->choice = {write("a.csv")};
    model->showOpenPanel();
    runAll();
    EXPECT_THAT(names(), ElementsAre("a.csv"));

    // Items chosen together, in the order they were clicked, are added as the file manager lists them.
    const fs::path folder = root() / "Bank";
    write("Bank/April.csv");
    write("Bank/March.csv");
    // Clicked as 10, 2, folder, but added with the folder's files first and then 2 before 10.
    // Comparing the names as plain text would put "10" before "2".
    ui->choice = {write("Statement 10.csv"), write("Statement 2.csv"), folder};
    model->showOpenPanel();
    runAll();
    EXPECT_THAT(names(),
                ElementsAre("a.csv", "April.csv", "March.csv", "Statement 2.csv", "Statement 10.csv"));
}

TEST_F(ModelTest, ExportRequestsNeedAResult) {
    model->exportSelected();
    model->exportAllFiles();
    EXPECT_FALSE(model->showExport());
    addAndCollect({write("a.csv"), write("b.pdf")});
    // The engine is first asked in runAll, so an error set after adding still takes effect.
    engine->errors.emplace("b.pdf", MirovanError(MirovanError::Case::emptyDocument));
    runAll();
    model->setSelection(at(1).id);
    model->exportSelected();
    EXPECT_FALSE(model->showExport());
    // The failed file is still selected, but a.csv has a result, and one is enough here, although
    // Commands::states enables the command only from two.
    model->exportAllFiles();
    EXPECT_TRUE(model->showExport());
    EXPECT_TRUE(model->exportAll());
    // Closed first, so that the dialog showing again is the work of exportSelected; exportAll then
    // tells which of the two requests opened it.
    model->setShowExport(false);
    model->setSelection(at(0).id);
    model->exportSelected();
    EXPECT_TRUE(model->showExport());
    EXPECT_FALSE(model->exportAll());
}

TEST_F(ModelTest, AssigningAnEqualValueNotifiesNobody) {
    int changes = 0;
    QObject::connect(model.get(), &AppModel::showExportChanged, [&] { ++changes; });
    QObject::connect(model.get(), &AppModel::selectionChanged, [&] { ++changes; });
    QObject::connect(model.get(), &AppModel::noticeChanged, [&] { ++changes; });
    // Each call assigns the value a new model already has, so none of the three signals may fire.
    model->setShowExport(false);
    model->setSelection(std::nullopt);
    model->clearNotice();
    EXPECT_EQ(changes, 0);
    // A real change does count, which proves that the zero above isn't due to a dead connection.
    model->setShowExport(true);
    EXPECT_EQ(changes, 1);
}
}  // namespace
}  // namespace mirovan::testing_model
