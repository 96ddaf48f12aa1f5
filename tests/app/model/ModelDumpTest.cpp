/*
 * Compares the JSON picture of the whole model with one expected object, so an added, renamed or
 * missing field fails the test. The model first gets one converted, one failed and one skipped
 * file, an edit and a raised flag; a second look after clearing shows which values turn null.
 */
#include "app/model/ModelDump.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "tests/app/model/ModelHarness.h"

namespace mirovan::testing_model {
namespace {
TEST_F(ModelTest, TheDumpShowsEachFileTheSelectionTheNoticeAndTheFlags) {
    // Has to be set before the jobs run, because the engine looks the name up when it converts the
    // file.
    engine->errors.emplace("b.pdf", MirovanError(MirovanError::Case::emptyDocument));
    // The third file gets no entry in the list and shows up in the notice alone.
    addAndCollect({write("a.csv"), write("b.pdf"), write("notes.docx")});
    runAll();
    // The edit counts as a new version: the edited file stands at 2, the failed one at 0.
    model->setEdit(at(0).id, 1, TxEdit{.description = "Fixed"});
    model->setShowOnboarding(true);

    const QJsonObject dump = modelDump(*model);
    const QJsonObject expected{
        {"files",
         QJsonArray{
             QJsonObject{{"name", "a.csv"},
                         {"phase", "done"},
                         {"status", "cantCheck"},  // the edit checked the totals again, without balances
                         {"error", QJsonValue::Null},
                         {"version", 2},
                         {"edits", 1}},
             QJsonObject{{"name", "b.pdf"},
                         {"phase", "failed"},
                         {"status", "failed"},
                         {"error",
                          "Nothing readable was found in \u201c\u2068b.pdf\u2069\u201d. If it is a scan, try "
                          "a sharper copy."},
                         {"version", 0},
                         {"edits", 0}},
         }},
        {"selected", "a.csv"},
        {"notice", "\u2068notes.docx\u2069 isn't a PDF, image or CSV file, so it was skipped."},
        {"showExport", false},
        {"showOnboarding", true},
        {"confirmClearAll", false},
    };
    EXPECT_EQ(dump, expected) << QJsonDocument(dump).toJson().toStdString();

    model->clearAll();
    model->clearNotice();
    EXPECT_EQ(modelDump(*model)["selected"], QJsonValue::Null);
    EXPECT_EQ(modelDump(*model)["notice"], QJsonValue::Null);
}
}  // namespace
}  // namespace mirovan::testing_model
