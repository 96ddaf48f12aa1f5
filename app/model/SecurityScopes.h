#pragma once

#include <filesystem>

namespace mirovan {
/// Access to the files under an item the user gave. Linux grants it through file permissions alone,
/// so the program's scopes do nothing; the model still pairs every start with its stop. Conversion jobs
/// call them from their own threads.
class SecurityScopes {
public:
    virtual ~SecurityScopes() = default;
    /// True when access was granted, and so must be stopped.
    [[nodiscard]] virtual bool startAccessing(const std::filesystem::path& root) = 0;
    virtual void stopAccessing(const std::filesystem::path& root) = 0;
};

class NoSecurityScopes final : public SecurityScopes {
public:
    [[nodiscard]] bool startAccessing(const std::filesystem::path&) override { return false; }
    void stopAccessing(const std::filesystem::path&) override {}
};
}  // namespace mirovan
