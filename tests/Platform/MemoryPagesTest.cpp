#include "Platform/MemoryPages.h"

#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

// Pages of zeros are given back and read the same afterwards; pages holding anything, and the
// parts of pages at the ends of a block, are kept.
class MemoryPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zeroPagesAreGivenBackAndReadTheSame_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("private memory") << false;
        QTest::newRow("shared memory") << true;
    }
    void zeroPagesAreGivenBackAndReadTheSame()
    {
        QFETCH(bool, shared);
        const qsizetype page = sysconf(_SC_PAGESIZE);
        const qsizetype size = 8 * page;
        auto *block = static_cast<unsigned char *>(
            mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, (shared ? MAP_SHARED : MAP_PRIVATE) | MAP_ANONYMOUS, -1, 0));
        QVERIFY(block != MAP_FAILED);
        std::memset(block, 0, size_t(size)); // every page resident
        block[1 * page + 17] = 0x5a;         // pages 1 and 5 hold something
        block[6 * page - 1] = 0xa5;
        QCOMPARE(MemoryPages::residentBytes(block, size), size);

        // The block as a painted image would hand it over: starting and ending inside a page,
        // whose partly covered pages (0 and 7) are kept.
        const qsizetype released = MemoryPages::releaseZeroPages(block + 100, size - 200);
        QCOMPARE(released, 4 * page); // pages 2, 3, 4 and 6
        QCOMPARE(MemoryPages::residentBytes(block, size), 4 * page);
        QCOMPARE(MemoryPages::releaseZeroPages(block + 100, size - 200), 0); // nothing left

        QCOMPARE(block[1 * page + 17], 0x5a);
        QCOMPARE(block[6 * page - 1], 0xa5);
        for (qsizetype i = 0; i < size; ++i) {
            if (i != 1 * page + 17 && i != 6 * page - 1 && block[i] != 0)
                QFAIL(qPrintable(QStringLiteral("byte %1 changed").arg(i)));
        }
        block[3 * page] = 1; // a page given back takes writes as before
        QCOMPARE(block[3 * page], 1);
        munmap(block, size_t(size));
    }
};

QTEST_GUILESS_MAIN(MemoryPagesTest)
#include "MemoryPagesTest.moc"
