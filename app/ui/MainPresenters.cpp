/*
 * Turns changes of the model's flags into sheets over the main window. A change signal calls the
 * matching show method, which asks opensSheet whether a new sheet is due, builds it, wires its end
 * back to the model and opens it. When a sheet ends, its state in the model is cleared, so it can
 * be asked for again. The sheet pointers are guarded and go null when a sheet is deleted. The
 * About window stands apart: no flag drives it and callers open it directly.
 */
#include "app/ui/MainPresenters.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/model/AppLinks.h"
#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/Commands.h"
#include "app/model/QtText.h"
#include "app/model/SettingsStore.h"
#include "app/ui/DesktopExportServices.h"
#include "app/ui/ExportSheetDialog.h"
#include "app/ui/Labels.h"
#include "app/ui/NoticeBox.h"
#include "app/ui/OnboardingSheet.h"
#include "app/ui/Sheets.h"

namespace mirovan {
MainPresenters::MainPresenters(AppModel& model, SettingsStore& settings, QWidget& window)
    : QObject(&window), m_model(model), m_settings(settings), m_window(window) {
    // Only changes are followed: a flag already set at construction opens nothing until its signal
    // comes. The window owns this object as its QObject parent.
    connect(&m_model, &AppModel::noticeChanged, this, &MainPresenters::showNotice);
    connect(&m_model, &AppModel::confirmClearAllChanged, this, &MainPresenters::showConfirmation);
    connect(&m_model, &AppModel::showExportChanged, this, &MainPresenters::showExport);
    connect(&m_model, &AppModel::showOnboardingChanged, this, &MainPresenters::showOnboarding);
}

void MainPresenters::finishOnboarding() {
    // Stored before the flag is cleared, so whatever reacts to the flag change already reads the
    // sheet as finished. MainWindow reads this key each time it appears.
    m_settings.setValue(text(onboardingDoneKey), true);
    m_model.setShowOnboarding(false);
}

void MainPresenters::showNotice() {
    const auto& notice = m_model.notice();
    if (!opensSheet(notice.has_value(), m_notice)) {
        // A new notice while one shows replaces its text.
        if (notice && m_notice) m_notice->setText(QString::fromStdString(*notice));
        return;
    }
    m_notice = sheet<NoticeBox>(m_window);
    // Reads the notice without a further check, so opensSheet may only answer true when its first
    // argument is true.
    m_notice->setText(QString::fromStdString(*notice));
    connect(m_notice, &QDialog::finished, &m_model, &AppModel::clearNotice);
    m_notice->open();
}

void MainPresenters::showConfirmation() {
    if (!opensSheet(m_model.confirmClearAll(), m_confirmation)) return;
    m_confirmation = warningSheet(m_window, "confirm.removeAll", text(AppTexts::appName));
    m_confirmation->setText(text(AppTexts::confirmRemoveAll));
    m_confirmation->setInformativeText(text(AppTexts::confirmRemoveAllMessage));
    addAnswers(*m_confirmation,
               text(AppTexts::removeAll),
               QMessageBox::DestructiveRole,
               "remove",
               Answer::cancel,
               this,
               [this](bool removeAll) {
                   // Either answer clears the flag; the files go only on Remove. The flag goes
                   // first, so the confirmation is no longer asked for while the list empties.
                   m_model.setConfirmClearAll(false);
                   if (removeAll) m_model.clearAll();
               });
    m_confirmation->open();
}

void MainPresenters::showExport() {
    if (!opensSheet(m_model.showExport(), m_export)) return;
    m_export = sheet<ExportSheetDialog>(m_window, m_model, desktopExportServices(&m_window));
    connect(m_export, &QDialog::finished, this, [this] { m_model.setShowExport(false); });
    m_export->open();
}

void MainPresenters::showOnboarding() {
    if (!opensSheet(m_model.showOnboarding(), m_onboarding)) return;
    m_onboarding = sheet<OnboardingSheet>(m_window, [this] { finishOnboarding(); });
    // Closed any other way: only the flag is cleared, so the sheet comes back at the next show.
    connect(m_onboarding, &QDialog::finished, this, [this] { m_model.setShowOnboarding(false); });
    m_onboarding->open();
}

void showAboutWindow(QWidget& parent) {
    // Goes null when the dialog is deleted, on close or with its parent, so the next call builds a
    // new one. While one exists, `parent` is ignored and the open window comes forward.
    static QPointer<QDialog> shown;
    if (!shown) {
        auto* dialog = new QDialog(&parent);
        dialog->setObjectName("about");
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(text(AppTexts::menuAbout));
        auto* layout = new QVBoxLayout(dialog);
        layout->setSpacing(10);
        layout->setContentsMargins(28, 24, 28, 24);
        auto* icon = new QLabel(dialog);
        icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        auto* name = new QLabel(text(AppTexts::appName), dialog);
        name->setFont(Labels::scaledFont(name->font(), 1.3, QFont::Bold));
        layout->addWidget(name, 0, Qt::AlignHCenter);
        layout->addWidget(new QLabel(QString::fromStdString(AppTexts::aboutVersion(Commands::programVersion(),
                                                                                   Commands::programBuild())),
                                     dialog),
                          0,
                          Qt::AlignHCenter);
        // Credits at 11 points in the text colour; the domain keeps the link colour.
        const QString credits = text(AppTexts::aboutCredits).toHtmlEscaped().replace("\n", "<br>");
        // The credits are escaped before their line breaks become tags; the other way round, the
        // tags would be escaped too and show as text. All three values go in through one arg call,
        // so a "%2" inside the credits would stay as it is.
        auto* words = new QLabel(QStringLiteral("<span>%1</span><a href=\"%2\">%3</a>")
                                     .arg(credits, text(AppLinks::homePageURL), text(AppLinks::webDomain)),
                                 dialog);
        words->setObjectName("about.credits");
        QFont small = words->font();
        small.setPointSize(11);
        words->setFont(small);
        words->setTextFormat(Qt::RichText);
        words->setWordWrap(true);
        words->setAlignment(Qt::AlignCenter);
        words->setOpenExternalLinks(true);
        words->setMinimumWidth(300);
        layout->addWidget(words);
        shown = dialog;
    }
    shown->show();
    // An already open window keeps its place in the stack on show alone, so it is also raised and
    // given the focus.
    shown->raise();
    shown->activateWindow();
}
}  // namespace mirovan
