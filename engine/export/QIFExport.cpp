/*
 * Writes the transactions as QIF records under a header that names a card or bank account, each
 * record being lines marked by their first letter.
 */
#include "engine/export/Exporter.h"

namespace mirovan::Exporter {
Bytes qif(const ExportContext& context) {
    std::string text =
        context.options.accountKind == AccountKind::creditCard ? "!Type:CCard\r\n" : "!Type:Bank\r\n";
    for (const Transaction& transaction : context.transactions) {
        const LocalDate& date = transaction.date;
        text += 'D';
        // Month first: 5 March 2024 is written 03/05/2024.
        text += formatDate(date.year, date.month, date.day, "MM/dd/yyyy");
        text += "\r\nT";
        text += decimalText(transaction.amount, context.digits, ".");
        text += "\r\nP";
        text += cleanExportText(transaction.description);
        text += "\r\n";
        if (transaction.reference && !transaction.reference->empty()) {
            text += 'N';
            text += cleanExportText(*transaction.reference);
            text += "\r\n";
        }
        // The caret ends the record, so it must follow the optional number line.
        text += "^\r\n";
    }
    return Bytes(text.begin(), text.end());
}
}  // namespace mirovan::Exporter
