#pragma once

namespace platform {
/// Lets each heap keep a few megabytes above its top. A conversion frees and takes back blocks
/// of a few hundred kilobytes; by default glibc hands that memory back to the system at each
/// free and the process faults it in again page by page, which costs a text statement's analysis
/// about a fifth of its time. Called once, at the start of a program that converts; the setting
/// is the whole process's.
void keepHeapTop();
}  // namespace platform
