#pragma once

namespace platform {
/// Lets each heap keep a few megabytes above its top. A conversion frees and takes back blocks
/// of a few hundred kilobytes; by default glibc hands that memory back to the system at each
/// free and the process faults it in again page by page, which costs a text statement's analysis
/// about a fifth of its time. Called once, at the start of a program that converts; the setting
/// is the whole process's.
void keepHeapTop();
/// Takes blocks of up to `bytes` from the heaps instead of mapping each one on its own. Keeping the
/// heap top stops glibc from raising that threshold by itself as blocks are freed, so without this
/// every block from 128 KB up is mapped, faulted in page by page and unmapped again, under the one
/// lock of the address space that every thread's page faults take.
void mapBlocksFrom(int bytes);
/// Lets a thread's heap keep up to `bytes` of free memory at its top before it hands any back.
/// A decoder that frees a large picture's tables would otherwise see them given back and faulted
/// in afresh, page by page, for its next picture.
void keepFreedTopUpTo(int bytes);
/// Gives the free memory inside every thread's heap back to the system. A heap keeps the blocks
/// its thread freed for that thread's next use, so many blocks freed at once (a decoder's rows)
/// would otherwise stay with each thread that once held them.
void returnFreedMemory();
}  // namespace platform
