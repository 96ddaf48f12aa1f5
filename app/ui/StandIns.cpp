/*
 * Shows a file's name above its status word, centred in a pane whose labels are built once and
 * refilled through setFile.
 */
#include "app/ui/StandIns.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/model/AppTexts.h"
#include "app/model/FileStatus.h"

namespace mirovan {
namespace {
// The length is passed along because a string_view need not end in a zero byte.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}
}  // namespace

DetailStandIn::DetailStandIn(const StatementFile& file, QWidget* parent)
    : QWidget(parent), m_id(file.id), m_name(new QLabel(this)), m_status(new QLabel(this)) {
    setObjectName("detail.view");
    m_name->setObjectName("detail.fileName");
    m_status->setObjectName("detail.status");
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_name, 0, Qt::AlignCenter);
    layout->addWidget(m_status, 0, Qt::AlignCenter);
    layout->addStretch();
    setFile(file);
}

// m_id is left alone, so `file` has to be the one the pane was built for.
void DetailStandIn::setFile(const StatementFile& file) {
    m_name->setText(QString::fromStdString(file.url.filename().string()));
    m_status->setText(text(rawValue(fileStatus(file))));
}
}  // namespace mirovan
