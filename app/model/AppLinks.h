#pragma once

#include <string_view>

// The maker's addresses: every web page and mail address the application opens.
namespace mirovan::AppLinks {
inline constexpr std::string_view helpPageURL = "https://sorrendel.com/mirovan/help";
inline constexpr std::string_view guidePageURL = "https://sorrendel.com/mirovan/guides";
inline constexpr std::string_view privacyPageURL = "https://sorrendel.com/mirovan/privacy";
inline constexpr std::string_view supportMailAddress = "support@sorrendel.com";
inline constexpr std::string_view homePageURL = "https://sorrendel.com";
/// The maker's web domain as the About window shows it.
inline constexpr std::string_view webDomain = "sorrendel.com";
}  // namespace mirovan::AppLinks
