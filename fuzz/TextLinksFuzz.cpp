// Links found in an event's text: the notes and location that whoever sends an invitation writes.
// The event preview turns them into links on the GUI thread (TextLinks), and event decoding looks
// for a join link in them (MeetingLinks). Every link found must lie inside the text, carry an
// allowed scheme and end where a sentence would; and finding them must take time in proportion
// to the text, also for a text many times the size of the input.
#include "FuzzSupport.h"

#include "CalendarFeature/TextLinks.h"
#include "Domain/LinkRules.h"
#include "GoogleCalendar/MeetingLinks.h"

#include <ctime>

namespace {

// A text this long is far beyond any real invitation, yet searched in a fraction of the bound
// when detection is linear (about 0.15 s of processor time under the sanitizers); a cost that
// grows with the square of the length takes seconds. Processor time, not wall time, so a busy
// machine does not count against it.
constexpr qsizetype amplifiedLength = 32 * 1024;
constexpr double amplifiedBoundSeconds = 1.0;

void checkTextLinks(const QString &text)
{
    qsizetype end = 0;
    for (const TextLink &link : TextLinks::detect(text)) {
        FUZZ_CHECK(link.length > 0 && link.start >= end && link.start + link.length <= text.size());
        end = link.start + link.length;
        FUZZ_CHECK(LinkRules::isTextLink(link.url));
        const QStringView found = QStringView(text).mid(link.start, link.length);
        for (const QChar c : found)
            FUZZ_CHECK(!c.isSpace() && c != u'<' && c != u'>' && c != u'"');
        // Sentence punctuation and brackets the link did not open stay outside it.
        const QChar last = found.back();
        FUZZ_CHECK(!QStringView(u".,;:!?'\"").contains(last));
        if (last == u')')
            FUZZ_CHECK(found.count(u'(') >= found.count(u')'));
        if (last == u']')
            FUZZ_CHECK(found.count(u'[') >= found.count(u']'));
        if (last == u'}')
            FUZZ_CHECK(found.count(u'{') >= found.count(u'}'));
    }
}

void checkJoinLink(const QString &text)
{
    const auto link = MeetingLinks::findJoinLink(text);
    if (!link)
        return;
    FUZZ_CHECK(LinkRules::isJoinLink(QUrl(*link, QUrl::TolerantMode)));
    FUZZ_CHECK(MeetingLinks::provider(*link).has_value());
    // The link as written in the text; a bare host name gains "http://" in front.
    FUZZ_CHECK(text.contains(*link) || (link->startsWith(QLatin1String("http://")) && text.contains(link->mid(7))));
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    checkTextLinks(text);
    checkJoinLink(text);

    if (text.isEmpty())
        return 0;
    // The same text over and over, as a long invitation would repeat it: the time must stay
    // bounded. Links may now run across the joins, so only the time is checked here.
    QString amplified;
    amplified.reserve(amplifiedLength + text.size());
    while (amplified.size() < amplifiedLength)
        amplified += text;
    const std::clock_t start = std::clock();
    TextLinks::detect(amplified);
    MeetingLinks::findJoinLink(amplified);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    if (seconds > amplifiedBoundSeconds) {
        std::fprintf(stderr, "%lld characters took %.2f s\n", qlonglong(amplified.size()), seconds);
        FuzzSupport::fail("link detection in bounded time");
    }
    return 0;
}
