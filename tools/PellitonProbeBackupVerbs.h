#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace pelliton::probe {
/// One verb of pelliton-probe: its arguments after the verb's name, the stream for its JSON;
/// returns the exit status. Failures the verb does not report as JSON are thrown.
using Verb = std::function<int(const std::vector<std::string>& arguments, std::ostream& out)>;

/// Adds the verbs of the body decoder and the backup primitives: "body FILE",
/// "keybag PLIST --password-file F", "mbfile FILE", "backup-path TEXT" and
/// "decrypt SRC DST --key-file F [--size N]". Passwords and keys are read from a file or, for
/// "-", from standard input, never from the command line, and are never printed.
void registerBackupVerbs(const std::function<void(const std::string& name, Verb verb)>& add);
}  // namespace pelliton::probe
