#pragma once

#include <QUuid>
#include <QWidget>

#include "engine/records/ConversionResult.h"

namespace mirovan {
class AppModel;

/// How the statement's table was read, with the controls that correct it; every change goes to
/// the model, and every control shows the result it was built with.
class ColumnsBar : public QWidget {
    Q_OBJECT
public:
    ColumnsBar(AppModel& model, QUuid id, const ConversionResult& result, QWidget* parent = nullptr);
};
}  // namespace mirovan
