#include "ScratchpadFeature/ScratchpadModel.h"

#include "Platform/AppPaths.h"
#include "ScratchpadFeature/ScratchpadStore.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

namespace {
constexpr double saveDelay = 0.5;
}

ScratchpadModel::ScratchpadModel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_clock(dependencies.clock)
    , m_store(std::make_unique<ScratchpadStore>(dependencies.folder, dependencies.service, dependencies.secrets, &m_clock))
{
    connect(m_store.get(), &ScratchpadStore::waitingForKeyChanged, this, [this](bool waiting) {
        if (waiting) {
            m_keyringWaitNote = m_clock.after(keyringWaitNoteDelay, [this] { setWaitingForKeyring(true); });
        } else {
            m_keyringWaitNote.cancel();
            setWaitingForKeyring(false);
        }
    });
    load();
}

ScratchpadModel::~ScratchpadModel()
{
    // Finish the queued saves while this object is whole: their completions post to it.
    m_store.reset();
}

QString ScratchpadModel::standardFolder()
{
    const QString folder = AppPaths::dataFolder();
    if (!folder.isEmpty())
        return folder;
    // The folder could not be made now; the first save tries again.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QLatin1String(AppPaths::bundleName));
}

QString ScratchpadModel::standardService()
{
    return QLatin1String(AppPaths::bundleID) + QLatin1String(".scratchpad");
}

QCoro::Task<> ScratchpadModel::load()
{
    QPointer<ScratchpadModel> self(this);
    const auto blocks = co_await m_store->load();
    if (!self)
        co_return;
    // Nothing can be edited before the load ends (the page stays disabled), so nothing is lost.
    m_dirty = false;
    m_pull = nullptr;
    m_blocks = blocks.value_or(QList<ScratchBlock>{});
    m_isLoaded = true;
    ++m_revision;
    setIsEmpty(m_blocks.isEmpty());
    setCanSave(m_store->canSave());
    setSaveProblem(m_store->savingOffCause());
    Q_EMIT loaded();
}

void ScratchpadModel::setWaitingForKeyring(bool value)
{
    if (m_waitingForKeyring == value)
        return;
    m_waitingForKeyring = value;
    Q_EMIT waitingForKeyringChanged(value);
}

void ScratchpadModel::setIsEmpty(bool value)
{
    if (m_isEmpty == value)
        return;
    m_isEmpty = value;
    Q_EMIT isEmptyChanged(value);
}

void ScratchpadModel::setCanSave(bool value)
{
    if (m_canSave == value)
        return;
    m_canSave = value;
    Q_EMIT canSaveChanged(value);
}

void ScratchpadModel::setSaveProblem(ScratchSaveProblem problem)
{
    if (m_saveProblem == problem)
        return;
    m_saveProblem = std::move(problem);
    Q_EMIT saveProblemChanged();
}

void ScratchpadModel::markEdited(bool isEmpty, Pull pull)
{
    m_pull = std::move(pull);
    m_dirty = true;
    ++m_revision;
    setIsEmpty(isEmpty);
    m_saveTask = m_clock.after(saveDelay, [this] { saveNow(false); });
}

QList<ScratchBlock> ScratchpadModel::currentBlocks()
{
    if (m_dirty && m_pull) {
        if (auto blocks = m_pull())
            m_blocks = std::move(*blocks);
    }
    return m_blocks;
}

void ScratchpadModel::saveNow(bool sync)
{
    m_saveTask.cancel();
    // Never write before the file has been read: that would replace a document not yet seen.
    if (!m_dirty || !m_isLoaded)
        return;
    QList<ScratchBlock> blocks = currentBlocks();
    m_dirty = false;
    QPointer<ScratchpadModel> self(this);
    m_store->save(std::move(blocks), sync, [self](bool canSave, bool succeeded, const QString &failure) {
        // On the store's worker thread: the effect belongs to the main thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, canSave, succeeded, failure] {
                if (self)
                    self->saveEnded(canSave, succeeded, failure);
            },
            Qt::QueuedConnection);
    });
}

void ScratchpadModel::saveEnded(bool canSave, bool succeeded, const QString &failure)
{
    setCanSave(canSave);
    if (!canSave)
        setSaveProblem(m_store->savingOffCause());
    else
        setSaveProblem(succeeded ? ScratchSaveProblem{} : ScratchSaveProblem{ScratchSaveProblem::Cause::writeFailed, {}, failure});
    // A failed save leaves the document unsaved; the next save (edit, page hidden, quit) retries
    // with the blocks of that moment.
    if (!succeeded)
        m_dirty = true;
}

void ScratchpadModel::flush()
{
    saveNow(true);
    m_store->waitUntilIdle();
}

QString exportLine(const ScratchBlock &block)
{
    QString text = block.text;
    text.remove(QChar(0xFFFC));
    const QString indent(2 * std::max(0, block.level.value_or(0)), QLatin1Char(' '));
    using K = ScratchBlock::Kind;
    switch (block.type) {
    case K::text:
    case K::meeting:
        return indent + text;
    case K::bullet:
    case K::toggle:
        return indent + QLatin1String("- ") + text;
    case K::todo:
        return indent + (block.done ? QLatin1String("- [x] ") : QLatin1String("- [ ] ")) + text;
    case K::divider:
        return QStringLiteral("---");
    case K::heading1:
    case K::heading2:
    case K::heading3:
        return QLatin1String("# ") + text;
    }
    return text;
}

QString ScratchpadModel::exportText()
{
    QString out;
    for (const ScratchBlock &block : currentBlocks()) {
        out += exportLine(block);
        out += QLatin1Char('\n');
    }
    return out.isEmpty() ? QStringLiteral("\n") : out;
}
