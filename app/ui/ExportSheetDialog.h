#pragma once

#include <memory>

#include <QDialog>
#include <QPointer>

#include "app/model/ExportServices.h"
#include "app/model/ExportSheet.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;

namespace mirovan {
class AppModel;
class ElidedLabel;

/// The Export / Export All sheet: the options form, the banner, the bottom bar and the confirmation,
/// then the finished view. Escape and the close box cancel (the options are saved); closing it clears
/// the model's export flag through the presenter.
class ExportSheetDialog final : public QDialog {
    Q_OBJECT
public:
    /// Runs the appear step; `model` must outlive the dialog.
    ExportSheetDialog(AppModel& model, ExportServices services, QWidget* parent = nullptr);
    ~ExportSheetDialog() override;

    [[nodiscard]] ExportSheet& sheet() { return m_sheet; }
    /// The confirmation alert while it is open.
    [[nodiscard]] QMessageBox* confirmation() const { return m_alert; }

    /// Cancel, Escape and the close box: saves the options, then closes.
    void reject() override;

private:
    void buildForm();
    void buildDoneView();
    /// Puts the options into the controls without running their handlers.
    void showOptions();
    /// Everything read from the model and the sheet: rows, banner, message, hint, buttons, view.
    void refresh();
    /// Shows the card note as the account type and name now make it.
    void showCardNote();
    void confirmOrExport();
    void showConfirmation();
    /// As tall as its content, or as the screen's free area allows, the options scrolling then.
    void fitHeight();
    /// The height the sheet may take: the free area of the window's screen less its frame.
    [[nodiscard]] int roomOnScreen() const;

    ExportSheet m_sheet;
    QWidget* m_form = nullptr;
    QFormLayout* m_rows = nullptr;
    QWidget* m_options = nullptr;
    QScrollArea* m_optionsArea = nullptr;
    QLabel* m_title = nullptr;
    QComboBox* m_format = nullptr;
    QLabel* m_help = nullptr;
    QLineEdit* m_accountName = nullptr;
    QComboBox* m_accountType = nullptr;
    QLineEdit* m_currency = nullptr;
    QLineEdit* m_accountID = nullptr;
    QLineEdit* m_bankID = nullptr;
    QLineEdit* m_counterAccount = nullptr;
    QComboBox* m_datePattern = nullptr;
    QComboBox* m_delimiter = nullptr;
    QComboBox* m_decimal = nullptr;
    QCheckBox* m_includeBalance = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QLabel* m_leftOut = nullptr;
    QLabel* m_cardNote = nullptr;
    QLabel* m_message = nullptr;
    QScrollArea* m_messageArea = nullptr;
    ElidedLabel* m_hint = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QWidget* m_doneView = nullptr;
    QLabel* m_doneMessage = nullptr;
    QScrollArea* m_doneMessageArea = nullptr;
    QPushButton* m_done = nullptr;
    QPointer<QMessageBox> m_alert;
};
}  // namespace mirovan
