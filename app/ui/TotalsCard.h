#pragma once

#include <cstdint>

#include <QFrame>

#include "engine/records/ConversionResult.h"

namespace mirovan {
/// The totals check of one statement: five figures, the status line and the edit note.
class TotalsCard : public QFrame {
    Q_OBJECT
public:
    TotalsCard(const ConversionResult& result, std::int64_t editedCount, QWidget* parent = nullptr);
};
}  // namespace mirovan
