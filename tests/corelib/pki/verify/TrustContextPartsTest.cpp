/*
 * Tests three separate helpers of the trust check: a cache of catalog results keyed by path, the
 * records it holds, and a file stream that knows its path. The cache has a strict order of calls:
 * a lookup that misses keeps the cache locked, and the caller must insert or give up and then
 * unlock. The records own text and byte buffers that grow on demand, and the stream reports
 * failures as -1 or false.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "corelib/pki/verify/CatalogResultCache.h"
#include "corelib/pki/verify/FileTrustInfo.h"
#include "corelib/pki/verify/ZelkOsApiAuthStream.h"
#include "support/TempDir.h"

using corelib::CatalogResultCache;
using corelib::FileTrustInfo;

TEST(TrustContextPartsTest, CatalogResultsAreKeptByExactPath)
{
    CatalogResultCache cache;
    FileTrustInfo* found = nullptr;
    // With nowhere to put the record the lookup fails, and no unlock follows it, unlike for the
    // miss on the next line.
    EXPECT_FALSE(cache.lookupOrLock(L"C:\\cat\\a.cat", nullptr));
    ASSERT_FALSE(cache.lookupOrLock(L"C:\\cat\\a.cat", &found));
    FileTrustInfo* record = FileTrustInfo::create(0x01);
    ASSERT_NE(record, nullptr);
    // A new record starts with -1 in both results, so it can't be mistaken for one whose check
    // gave 0.
    EXPECT_EQ(record->status, -1);
    EXPECT_EQ(record->infoResult, -1);
    ASSERT_TRUE(cache.insert(L"C:\\cat\\a.cat", record));
    cache.unlock();
    // A hit returns without holding the cache, so there is no unlock after it.
    ASSERT_TRUE(cache.lookupOrLock(L"C:\\cat\\a.cat", &found));
    EXPECT_EQ(found, record);
    // Paths differing in case are different catalogs.
    ASSERT_FALSE(cache.lookupOrLock(L"C:\\CAT\\a.cat", &found));
    cache.unlock();
    // A second record for a known path leaves the first in place.
    ASSERT_FALSE(cache.lookupOrLock(L"C:\\cat\\b.cat", &found));
    ASSERT_TRUE(cache.insert(L"C:\\cat\\b.cat", FileTrustInfo::create(0x02)));
    cache.unlock();
    // This insert follows no missed lookup, so the lock is not held here. It returns true although
    // the path is known, and the lookup after it still gives the first record; the size stays at
    // the two paths.
    ASSERT_TRUE(cache.insert(L"C:\\cat\\a.cat", FileTrustInfo::create(0x04)));
    ASSERT_TRUE(cache.lookupOrLock(L"C:\\cat\\a.cat", &found));
    EXPECT_EQ(found, record);
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(CatalogResultCache::hashPath(nullptr), 0u);
    // The hash starts from 0x7FFFFFFF, and each character multiplies it by 101 and adds its code.
    // For "A" that is 216895848347 + 65 = 216895848412, which needs more than 32 bits.
    EXPECT_EQ(CatalogResultCache::hashPath(L"A"), 0x7FFFFFFFull * 101 + 'A');
}

TEST(TrustContextPartsTest, AMissHoldsTheCacheUntilTheRecordIsInserted)
{
    CatalogResultCache cache;
    FileTrustInfo* found = nullptr;
    // The miss leaves this thread holding the cache, so the second thread can't get an answer
    // until the unlock below.
    ASSERT_FALSE(cache.lookupOrLock(L"/cat/x.cat", &found));
    FileTrustInfo* seen = nullptr;
    // The other thread's lookup waits for the insertion, then finds the record.
    std::thread other([&] {
        FileTrustInfo* record = nullptr;
        if (cache.lookupOrLock(L"/cat/x.cat", &record))
            seen = record;
        else
            cache.unlock();
    });
    FileTrustInfo* record = FileTrustInfo::create(0x01);
    ASSERT_TRUE(cache.insert(L"/cat/x.cat", record));
    cache.unlock();
    // The join comes before the read of seen, which is a plain pointer written by the other
    // thread.
    other.join();
    EXPECT_EQ(seen, record);
}

TEST(TrustContextPartsTest, RecordBuffersGrowToWhatTheyHold)
{
    FileTrustInfo* record = FileTrustInfo::create(0x7F);
    ASSERT_TRUE(FileTrustInfo::setText(record->text, record->textCapacity, L"CN=short"));
    // The capacity counts the terminator: 8 characters and 1.
    EXPECT_EQ(record->textCapacity, 9u);
    ASSERT_TRUE(FileTrustInfo::setText(record->text, record->textCapacity, L"CN=a longer name"));
    EXPECT_EQ(std::wstring(record->text), L"CN=a longer name");
    ASSERT_TRUE(FileTrustInfo::setText(record->text, record->textCapacity, L"CN=x"));
    // The longer name needed 16 + 1 = 17. The short text is written into that same buffer, which
    // doesn't shrink.
    EXPECT_EQ(record->textCapacity, 17u);
    const std::uint8_t serial[] = {3, 2, 1};
    ASSERT_TRUE(FileTrustInfo::setBytes(record->serial, record->serialLength, serial, 3));
    EXPECT_EQ(record->serial[2], 1);
    EXPECT_EQ(FileTrustInfo::free(record), 1);
    // Freeing null is allowed and tells the caller by 0 that nothing was freed.
    EXPECT_EQ(FileTrustInfo::free(nullptr), 0);
}

TEST(TrustContextPartsTest, FileStreamsReadSeekAndReportTheirPath)
{
    vqtest::TempDir folder("vq-auth-stream");
    // The bytes C3 A9 are the UTF-8 form of U+00E9, so the narrow path that creates the file and
    // the wide path given to Open name the same file on a system with UTF-8 names.
    const std::string path = (folder.path() / "signed-\xc3\xa9.bin").string();
    std::ofstream(path, std::ios::binary) << "0123456789";
    const std::wstring widePath = folder.path().wstring() + L"/signed-\u00e9.bin";
    corelib::ZelkOsApiAuthStream stream;
    char buffer[16] = {};
    // Before Open, reading, seeking and asking for the size all fail with -1.
    EXPECT_EQ(stream.Read(buffer, 4), -1);
    EXPECT_EQ(stream.Seek(0, 0), -1);
    EXPECT_EQ(stream.GetSize(), -1);
    ASSERT_TRUE(stream.Open(widePath.c_str()));
    EXPECT_EQ(stream.GetSize(), 10);
    // The second argument picks the origin: 2 is the end, 0 the start and 1 the current position.
    // Here 10 - 3 = 7, so the read of 8 that follows gets the 3 bytes left. Later 2 from the start
    // and 1 further give 3, and origin 3 is refused.
    EXPECT_EQ(stream.Seek(-3, 2), 7);
    EXPECT_EQ(stream.Read(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(stream.Seek(2, 0), 2);
    EXPECT_EQ(stream.Seek(1, 1), 3);
    EXPECT_EQ(stream.Seek(0, 3), -1);
    const wchar_t* name = nullptr;
    // Starts at 9 so that the 0 seen below must have been written by the call.
    std::uint64_t value = 9;
    ASSERT_TRUE(stream.GetFileName(&name, &value));
    EXPECT_EQ(std::wstring(name), widePath);
    EXPECT_EQ(value, 0u);
    EXPECT_GE(stream.GetHandle(), 0);
    corelib::ZelkOsApiAuthStream missing;
    EXPECT_FALSE(missing.Open((widePath + L".gone").c_str()));
    EXPECT_FALSE(missing.GetFileName(&name, &value));
}
