#pragma once

#include <array>
#include <string_view>

#include "platform/Enum.h"

namespace mirovan {
struct StatementFile;

/// The status shown for a file; derived from its phase and result, never stored.
enum class FileStatus { balanced, doesntAdd, cantCheck, loading, failed, cancelled };

[[nodiscard]] std::string_view rawValue(FileStatus status);
/// The status of `file`: its phase, and for a converted file the verdict of its result's totals check.
[[nodiscard]] FileStatus fileStatus(const StatementFile& file);
}  // namespace mirovan

template <>
inline constexpr std::array platform::allCases<mirovan::FileStatus>{mirovan::FileStatus::balanced,
                                                                    mirovan::FileStatus::doesntAdd,
                                                                    mirovan::FileStatus::cantCheck,
                                                                    mirovan::FileStatus::loading,
                                                                    mirovan::FileStatus::failed,
                                                                    mirovan::FileStatus::cancelled};
