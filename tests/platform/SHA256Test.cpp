/*
 * Checks SHA256 on memory, on files and on data handed over in pieces. Known digests pin down the
 * result and its lower-case hex form; the other tests compare hashFile and Hasher with hashing the
 * same bytes in one call.
 */
#include "platform/SHA256.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Files.h"

using namespace platform;

TEST(SHA256Test, HashesBytes) {
    EXPECT_EQ(SHA256::hex(SHA256::hash(std::string_view(""))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(SHA256::hex(SHA256::hash(std::string_view("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SHA256Test, HashesAFileLargerThanOneBuffer) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirovan-sha.XXXXXX").string();
    // mkstemp creates the file and writes the chosen name over the X's, so it needs the string's
    // own buffer. Only the name is used afterwards.
    const int descriptor = ::mkstemp(pattern.data());
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    std::string bytes(200'000, '\0');
    // Steps by 7 and wraps at 256, so i = 37 gives 3; all 256 byte values occur, zero among them.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before it is hashed.
    std::ofstream(pattern, std::ios::binary) << bytes;
    EXPECT_EQ(SHA256::hashFile(pattern), SHA256::hash(bytes));
    std::filesystem::remove(pattern);
    EXPECT_THROW((void)SHA256::hashFile(pattern), FileError);
    EXPECT_THROW((void)SHA256::hashFile("/dev/zero"), FileError);  // would never end
}

TEST(SHA256Test, RunningHasherMatchesOneBufferAndStartsAgainAfterFinishing) {
    std::string bytes(3000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
    SHA256::Hasher hasher;
    EXPECT_EQ(hasher.finish(), SHA256::hash(std::string_view("")));
    hasher.update(std::string_view(bytes).substr(0, 1));
    hasher.update(std::string_view(bytes).substr(1, 0));
    // After a first piece of one byte and an empty one, the rest no longer lines up with the
    // 64-byte blocks. The hasher has to carry the partial block over from call to call.
    hasher.update(std::string_view(bytes).substr(1));
    EXPECT_EQ(hasher.finish(), SHA256::hash(bytes));
    hasher.update(std::string_view("abc"));
    EXPECT_EQ(SHA256::hex(hasher.finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
