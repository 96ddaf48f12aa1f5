#include "app/ui/StandIns.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/FileStatus.h"

namespace mirovan {
namespace {
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}
}  // namespace

SidebarStandIn::SidebarStandIn(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_list(new QListWidget(this)) {
    setObjectName("sidebar");
    m_list->setObjectName("sidebar.list");
    auto* clearAll = new QPushButton(text(AppTexts::removeAll), this);
    clearAll->setObjectName("sidebar.clearAll");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    layout->addWidget(clearAll);
    connect(clearAll, &QPushButton::clicked, this, [this] { m_model.setConfirmClearAll(true); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        const auto& files = m_model.files();
        if (row >= 0 && static_cast<std::size_t>(row) < files.size()) m_model.setSelection(files[row].id);
    });
    connect(&m_model, &AppModel::filesChanged, this, &SidebarStandIn::refresh);
    connect(&m_model, &AppModel::selectionChanged, this, &SidebarStandIn::refresh);
    refresh();
}

void SidebarStandIn::refresh() {
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    const auto& files = m_model.files();
    for (std::size_t index = 0; index < files.size(); ++index) {
        m_list->addItem(QString::fromStdString(files[index].url.filename().string()));
        if (files[index].id == m_model.selection()) m_list->setCurrentRow(static_cast<int>(index));
    }
}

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

void DetailStandIn::setFile(const StatementFile& file) {
    m_name->setText(QString::fromStdString(file.url.filename().string()));
    m_status->setText(text(rawValue(fileStatus(file))));
}
}  // namespace mirovan
