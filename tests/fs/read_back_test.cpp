// A copy's digest as it is made, and the copy read back from the medium.
#include "fs/fs.h"
#include "tests/support/temp_tree.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fennotra::fs {
namespace {

using testing::TempTree;
using testing::u16;

// The reference value, computed from bytes in memory without any file or copy involved.
Digest digestOf(const std::string& bytes) {
    DigestStream digest;
    digest.add(std::as_bytes(std::span(bytes.data(), bytes.size())));
    return digest.digest();
}

// Since 131 is odd, each run of 256 bytes holds 256 different values, and i / 4096 shifts the
// pattern by one per block: byte 0 is 0 and byte 4096 is 1. Swapped neighbouring blocks therefore
// change the digest. The pattern repeats after 1 MiB.
std::string someBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return bytes;
}

// Staged with its digest and published; the copy's path.
std::filesystem::path copyWithDigest(const std::filesystem::path& source,
                                     const std::filesystem::path& destination, Digest& digest) {
    Staged staged = stageCopy(u16(source), u16(destination), nullptr, /*digestSource=*/true);
    EXPECT_TRUE(staged.result.ok) << staged.result.error;
    EXPECT_TRUE(staged.sourceDigest.has_value());
    // The EXPECT lines above do not stop the function, and ASSERT cannot be used where a value is
    // returned. This check keeps the lines below from reading empty members; the caller's digest
    // then stays as it was.
    if (!staged.copy || !staged.sourceDigest)
        return destination;
    digest = *staged.sourceDigest;
    const Result published = staged.copy->publish();
    EXPECT_TRUE(published.ok) << published.error;
    return destination;
}

TEST(ReadBack, aCopyReadsBackAsTheDigestItsSourceGaveWhileCopied) {
    // An empty file, a single byte, one block of 4096, and 3 MiB + 17 = 3145745 bytes, which is no
    // multiple of a block and so ends in a partial one.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4096}, (std::size_t{3} << 20) + 17}) {
        SCOPED_TRACE(size);
        TempTree tree;
        const std::string bytes = someBytes(size);
        const auto source = tree.write("in/a.jpg", bytes);
        tree.mkdir("out");
        Digest copied;
        const auto copy = copyWithDigest(source, tree.path("out/a.jpg"), copied);
        // Checked against memory first, as the comparison further down would also pass if both
        // digests were wrong in the same way.
        EXPECT_EQ(copied, digestOf(bytes));
        const ReadBack back = readBack(u16(copy));
        ASSERT_TRUE(back.result.ok) << back.result.error;
        EXPECT_EQ(back.digest, copied);
    }
}

TEST(ReadBack, aCopyChangedAfterItsFlushReadsBackOtherwise) {
    TempTree tree;
    const std::string bytes = someBytes(70000);
    const auto source = tree.write("in/a.jpg", bytes);
    tree.mkdir("out");
    Digest copied;
    const auto copy = copyWithDigest(source, tree.path("out/a.jpg"), copied);
    {
        // Opening for both reading and writing keeps the contents, where writing alone would empty
        // the file. The inner block closes the stream, so the changed byte has left its buffer
        // before the copy is read back.
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(65536);
        // Flipping the lowest bit gives a different byte whatever stood there. The offset 65536
        // lies within the 70000 bytes, so the size stays the same and only the content can tell.
        file.put(static_cast<char>(bytes[65536] ^ 1));
    }
    const ReadBack back = readBack(u16(copy));
    ASSERT_TRUE(back.result.ok);
    EXPECT_NE(back.digest, copied);
}

// A bad copy goes only while its name is still the file the copy made, so
// that a file someone put there since, even with the same bytes, stays.
TEST(ReadBack, removeCopyTakesOnlyTheFileTheCopyMade) {
    // Each case changes the published copy in its own way before the removal; the last member is
    // the answer expected from removeCopy.
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> meanwhile;
        bool removed;
    } cases[] = {
        {"still the copy", [](const std::filesystem::path&) {}, true},
        {"read-only",
         [](const std::filesystem::path& copy) {
             // Without write permission the copy must still go. POSIX asks for write access to the
             // folder, not the file, but Windows refuses to delete a read-only file until the
             // attribute is cleared.
             std::filesystem::permissions(copy, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
         },
         true},
        {"replaced by another file",
         [](const std::filesystem::path& copy) {
             // Made while the copy stands, so that it cannot get its number.
             auto other = copy;
             other += ".new";
             // The stream is a temporary, closed at the end of this statement, so all bytes are
             // written before the rename puts the file in the copy's place.
             std::ofstream(other, std::ios::binary) << testing::readBytes(copy);
             std::filesystem::rename(other, copy);
         },
         false},
        {"gone", [](const std::filesystem::path& copy) { std::filesystem::remove(copy); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const auto source = tree.write("in/a.jpg", someBytes(5000));
        const auto copy = tree.path("out/a.jpg");
        tree.mkdir("out");
        Staged staged = stageCopy(u16(source), u16(copy), nullptr, true);
        // Both optional parts are read below, so the test must stop here if either is missing.
        ASSERT_TRUE(staged.copy && staged.identity);
        ASSERT_TRUE(staged.copy->publish().ok);
        c.meanwhile(copy);
        // The identity was taken while the copy was staged, so it has to match the same file after
        // publishing has given it its final name.
        EXPECT_EQ(removeCopy(u16(copy), *staged.identity), c.removed);
        // The file may remain only where removal was refused. "gone" also expects false, but there
        // the file had been deleted beforehand.
        EXPECT_EQ(std::filesystem::exists(copy), !c.removed && std::string_view(c.name) != "gone");
    }
}

TEST(ReadBack, aMissingCopyIsAFailure) {
    TempTree tree;
    const ReadBack back = readBack(u16(tree.path("gone.jpg")));
    EXPECT_FALSE(back.result.ok);
    EXPECT_TRUE(meansNotFound(back.result.error));
}

#ifndef _WIN32
// Holes count as the zeros they read as, wherever they lie, as the source's
// bytes are what the copy must hold.
TEST(ReadBack, aSparseSourceDigestsAsItsBytes) {
    // 8 MiB, which leaves long holes around pieces of a few thousand bytes.
    constexpr off_t kSize = off_t{8} << 20;
    struct Piece {
        off_t at;
        std::size_t bytes;
    };
    // Each piece is written at its offset and the rest is never touched. In the second case the
    // last 100 bytes end exactly at the file's size, and the third has a length but no data at
    // all.
    const struct {
        const char* name;
        std::vector<Piece> data;
    } cases[] = {
        {"hole at the start and the end", {{off_t{2} << 20, 5000}}},
        {"data at both ends", {{0, 4096}, {kSize - 100, 100}}},
        {"all hole", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const auto source = tree.write("in/sparse.jpg", "");
        // Starts as all zeros, which is what a hole reads as; each piece written to the file is
        // placed here at the same offset.
        std::string expected(static_cast<std::size_t>(kSize), '\0');
        {
            const int fd = ::open(source.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            // Sets the length without writing any data, so that the file system can leave the
            // range as a hole.
            ASSERT_EQ(::ftruncate(fd, kSize), 0);
            for (const Piece& piece : c.data) {
                const std::string bytes = someBytes(piece.bytes);
                ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), piece.at),
                          static_cast<ssize_t>(bytes.size()));
                expected.replace(static_cast<std::size_t>(piece.at), bytes.size(), bytes);
            }
            ::close(fd);
        }
        tree.mkdir("out");
        Digest copied;
        const auto copy = copyWithDigest(source, tree.path("out/sparse.jpg"), copied);
        // A copy that skips holes must still feed their zeros to the digest, or it would differ
        // here.
        EXPECT_EQ(copied, digestOf(expected));
        const ReadBack back = readBack(u16(copy));
        ASSERT_TRUE(back.result.ok);
        EXPECT_EQ(back.digest, copied);
    }
}
#endif

} // namespace
} // namespace fennotra::fs
