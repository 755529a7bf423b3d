#include "DesignSystem/Symbols.h"

#include <QIcon>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

struct SymbolEntry
{
    std::string_view name; // the design's symbol name
    char32_t codepoint;    // the Material Icons glyph
};

// Sorted by name. Each comment names the Material icon chosen.
constexpr std::array symbolTable{
    SymbolEntry{"airpods", 0xf01f},                  // headphones
    SymbolEntry{"airpodsmax", 0xf01f},               // headphones
    SymbolEntry{"airpodspro", 0xf01f},               // headphones
    SymbolEntry{"arrow.right", 0xe5c8},              // arrow_forward
    SymbolEntry{"backward.fill", 0xe045},            // skip_previous
    SymbolEntry{"bell", 0xe7f4},                     // notifications
    SymbolEntry{"bluetooth", 0xe1a7},                // bluetooth
    SymbolEntry{"calendar", 0xe935},                 // calendar_today
    SymbolEntry{"chart.bar", 0xe26b},                // bar_chart
    SymbolEntry{"chart.bar.fill", 0xe26b},           // bar_chart
    SymbolEntry{"checkmark", 0xe5ca},                // check
    SymbolEntry{"checkmark.circle.fill", 0xe86c},    // check_circle
    SymbolEntry{"chevron.down", 0xe5cf},             // expand_more
    SymbolEntry{"chevron.left", 0xe5cb},             // chevron_left
    SymbolEntry{"chevron.right", 0xe5cc},            // chevron_right
    SymbolEntry{"chevron.up", 0xe5ce},               // expand_less
    SymbolEntry{"circle", 0xe836},                   // radio_button_unchecked
    SymbolEntry{"clock", 0xe192},                    // access_time
    SymbolEntry{"display", 0xe30c},                  // desktop_windows
    SymbolEntry{"doc.on.clipboard", 0xe14f},         // content_paste
    SymbolEntry{"doc.on.doc", 0xe14d},               // content_copy
    SymbolEntry{"dot.radiowaves.left.and.right", 0xe1e2}, // wifi_tethering
    SymbolEntry{"ellipsis", 0xe5d3},                 // more_horiz
    SymbolEntry{"forward.fill", 0xe044},             // skip_next
    SymbolEntry{"gearshape", 0xe8b8},                // settings
    SymbolEntry{"headphones", 0xf01f},               // headphones
    SymbolEntry{"hifispeaker", 0xe32d},              // speaker
    SymbolEntry{"hourglass", 0xe88b},                // hourglass_empty
    SymbolEntry{"info.circle", 0xe88e},              // info
    SymbolEntry{"laptopcomputer", 0xe31e},           // laptop
    SymbolEntry{"lock", 0xe897},                     // lock
    SymbolEntry{"magnifyingglass", 0xe8b6},          // search
    SymbolEntry{"mic", 0xe029},                      // mic
    SymbolEntry{"mic.fill", 0xe029},                 // mic
    SymbolEntry{"mic.slash", 0xe02b},                // mic_off
    SymbolEntry{"mic.slash.fill", 0xe02b},           // mic_off
    SymbolEntry{"minus.circle", 0xe15d},             // remove_circle_outline
    SymbolEntry{"music.note", 0xe405},               // music_note
    SymbolEntry{"note.text", 0xe873},                // description
    SymbolEntry{"pause.fill", 0xe034},               // pause
    SymbolEntry{"phone.down.fill", 0xe0b1},          // call_end
    SymbolEntry{"play.fill", 0xe037},                // play_arrow
    SymbolEntry{"plus", 0xe145},                     // add
    SymbolEntry{"shuffle", 0xe043},                  // shuffle
    SymbolEntry{"speaker.wave.2.fill", 0xe050},      // volume_up
    SymbolEntry{"square.grid.2x2.fill", 0xe1bd},     // widgets
    SymbolEntry{"stop.fill", 0xe047},                // stop
    SymbolEntry{"stopwatch", 0xe425},                // timer
    SymbolEntry{"timer", 0xe425},                    // timer
    SymbolEntry{"video", 0xe04b},                    // videocam
    SymbolEntry{"video.fill", 0xe04b},               // videocam
    SymbolEntry{"video.slash", 0xe04c},              // videocam_off
    SymbolEntry{"video.slash.fill", 0xe04c},         // videocam_off
    SymbolEntry{"waveform", 0xe1b8},                 // graphic_eq
    SymbolEntry{"xmark", 0xe5cd},                    // close
};

constexpr bool isSorted()
{
    for (size_t i = 1; i < symbolTable.size(); ++i) {
        if (!(symbolTable[i - 1].name < symbolTable[i].name))
            return false;
    }
    return true;
}
static_assert(isSorted(), "keep the symbol table sorted by name, without duplicates");

} // namespace

namespace Symbols {

std::optional<char32_t> codepoint(const QString &name)
{
    const QByteArray key = name.toUtf8();
    const std::string_view wanted(key.constData(), size_t(key.size()));
    const auto it = std::lower_bound(symbolTable.begin(), symbolTable.end(), wanted,
                                     [](const SymbolEntry &e, std::string_view n) { return e.name < n; });
    if (it == symbolTable.end() || it->name != wanted)
        return std::nullopt;
    return it->codepoint;
}

QStringList names()
{
    QStringList out;
    out.reserve(qsizetype(symbolTable.size()));
    for (const SymbolEntry &e : symbolTable)
        out << QString::fromUtf8(e.name.data(), qsizetype(e.name.size()));
    return out;
}

QFont font(int pixelSize)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixelSize);
    // Never substitute another family: its glyph for a private-use code point would be a box.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

bool isImageName(const QString &name)
{
    return name.startsWith(QLatin1String("lucide-"));
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, int pixelSize, const QColor &color)
{
    if (isImageName(name)) {
        const QIcon icon(QStringLiteral(":/icons/%1.png").arg(name));
        if (icon.isNull())
            return;
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        QImage mask = icon.pixmap(rect.size().toSize(), dpr).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The icon set's images are masks: keep their alpha, paint them in the foreground colour.
        QPainter tint(&mask);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(mask.rect(), color);
        tint.end();
        painter.drawImage(rect, mask);
        return;
    }
    const auto glyph = codepoint(name);
    if (!glyph)
        return;
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&*glyph, 1));
    painter.restore();
}

} // namespace Symbols
