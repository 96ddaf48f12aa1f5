#pragma once

#include <functional>
#include <string>

#include <QFrame>
#include <QWidget>

#include "engine/records/StatementInfo.h"

namespace mirovan {
/// The statement's title, its four facts and the Export… button.
class HeaderInfo : public QWidget {
    Q_OBJECT
public:
    HeaderInfo(const std::string& fileName, const StatementInfo& info, std::function<void()> onExport,
               QWidget* parent = nullptr);
};

/// A one-off notice about the file with its Dismiss button.
class Banner : public QFrame {
    Q_OBJECT
public:
    Banner(const std::string& text, std::function<void()> dismiss, QWidget* parent = nullptr);
};
}  // namespace mirovan
