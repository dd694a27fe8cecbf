#include "platform/settings_file.h"

#include "platform/ini_top_level.h"
#include "platform/regular_file.h"
#include "platform/unused_files.h"

#include <QDataStream>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringEncoder>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {

namespace SettingsText {

namespace {

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

char hexUpper(uint value) {
    return "0123456789ABCDEF"[value & 0xf];
}

// "/" as "\", letters, digits, "_", "-" and "." as they are, any other character as "%XX" or "%UXXXX".
void appendKey(const QString& key, QByteArray& out) {
    for (QChar c : key) {
        const char16_t code = c.unicode();
        if (code == u'/') {
            out += '\\';
        } else if ((code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9') ||
                   code == u'_' || code == u'-' || code == u'.') {
            out += char(code);
        } else if (code <= 0xff) {
            out += '%';
            out += hexUpper(code >> 4);
            out += hexUpper(code);
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) out += hexUpper(code >> shift);
        }
    }
}

// A text with C escapes for control characters, quotes and backslashes; a digit after a numeric escape is escaped
// too, so that it does not join it. Typed payloads ("@ByteArray(", "@Variant(", "@DateTime(") are bytes: anything
// from 0x7f up is escaped; other texts are UTF-8. Quoted when it holds ";", "," or "=", or starts or ends blank.
void appendText(const QString& text, QByteArray& out) {
    const bool bytes = text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant(")) ||
                       text.startsWith(QLatin1String("@DateTime("));
    const qsizetype start = out.size();
    bool quote = false;
    bool escapeDigit = false;
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u';' || code == u',' || code == u'=') quote = true;
        if (escapeDigit && isHexDigit(code)) {
            out += "\\x" + QByteArray::number(uint(code), 16);
            continue;
        }
        escapeDigit = false;
        switch (code) {
            case u'\0':
                out += "\\0";
                escapeDigit = true;
                break;
            case u'\a':
                out += "\\a";
                break;
            case u'\b':
                out += "\\b";
                break;
            case u'\f':
                out += "\\f";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\r':
                out += "\\r";
                break;
            case u'\t':
                out += "\\t";
                break;
            case u'\v':
                out += "\\v";
                break;
            case u'"':
            case u'\\':
                out += '\\';
                out += char(code);
                break;
            default:
                if (code <= 0x1f || (code >= 0x7f && bytes)) {
                    out += "\\x" + QByteArray::number(uint(code), 16);
                    escapeDigit = true;
                } else if (!bytes) {
                    out += QByteArray(toUtf8(QStringView(&c, 1)));
                } else {
                    out += char(code);
                }
        }
    }
    if (quote || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

QString streamed(const QVariant& value, QDataStream::Version version, QLatin1String prefix) {
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(version);
        stream << value;
    }
    return prefix + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
}

QString textOf(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::UnknownType:
            return QStringLiteral("@Invalid()");
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
        }
        case QMetaType::QString:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool:
        case QMetaType::Float:
        case QMetaType::Double: {
            QString text = value.toString();
            if (text.contains(QChar::Null)) return QLatin1String("@String(") + text + QLatin1Char(')');
            if (text.startsWith(QLatin1Char('@'))) text.prepend(QLatin1Char('@'));
            return text;
        }
        case QMetaType::QRect: {
            const QRect r = value.toRect();
            return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
        case QMetaType::QSize: {
            const QSize s = value.toSize();
            return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
        }
        case QMetaType::QPoint: {
            const QPoint p = value.toPoint();
            return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
        }
        case QMetaType::QDateTime:
            return streamed(value, QDataStream::Qt_5_6, QLatin1String("@DateTime("));
        default:
            return streamed(value, QDataStream::Qt_4_0, QLatin1String("@Variant("));
    }
}

}  // namespace

QByteArray iniText(const QVariantMap& keys, QByteArrayView otherSections) {
    QByteArray out;
    if (!keys.isEmpty()) out += "[General]\n";
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        appendKey(it.key(), out);
        out += '=';
        const QVariant& value = *it;
        const int type = value.metaType().id();
        // A list of one item other than text is written as that item, as QSettings does.
        if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
            const QVariantList items = value.toList();
            if (items.isEmpty()) out += "@Invalid()";
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (i > 0) out += ", ";
                appendText(textOf(items[i]), out);
            }
        } else {
            appendText(textOf(value), out);
        }
        out += '\n';
    }
    if (!otherSections.isEmpty()) {
        if (!out.isEmpty()) out += '\n';
        out += otherSections;
    }
    return out;
}

std::optional<Failure> replace(const QString& path, QByteArrayView bytes) {
    const auto failed = [&](int error, const QString& what) {
        return Failure{error,
                       QStringLiteral("%1: %2: %3").arg(path, what, QString::fromLocal8Bit(std::strerror(error)))};
    };
    const QFileInfo info(path);
    QByteArray partial = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0) return failed(errno, QStringLiteral("a new file beside it cannot be made"));
    RegularFile::Descriptor descriptor(fd);
    const auto drop = [&](int error, const QString& what) {
        descriptor.reset();
        ::unlink(partial.constData());
        return failed(error, what);
    };
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return drop(n < 0 ? errno : EIO, QStringLiteral("the new file cannot be written"));
        written += n;
    }
    if (::fsync(fd) != 0) return drop(errno, QStringLiteral("the new file cannot be written"));
    descriptor.reset();
    if (::rename(partial.constData(), QFile::encodeName(path).constData()) != 0)
        return drop(errno, QStringLiteral("the new file cannot take its place"));
    return std::nullopt;
}

}  // namespace SettingsText

namespace {

// What the file held at its latest reading or writing, for every SettingsFile of it in the process.
// Kept after the last object of the file goes, as Qt keeps the values of a file it read: while the file holds the
// same bytes, the values keep the types they were set with (a list of one text stays a list).
struct Shared {
    QVariantMap keys;
    QByteArray otherSections;
    std::optional<QByteArray> bytes;  // what the file held at the latest reading or writing
    int users = 0;
};

QMutex sharedLock;
QHash<QString, Shared>& sharedFiles() {
    static QHash<QString, Shared> files;
    return files;
}

// Where Qt thinks the values live: under a file, so that it can never open or make anything there.
QString memoryPath(const QString& name) {
    return QStringLiteral("/dev/null/velmora") + (name.startsWith(QLatin1Char('/')) ? name : QLatin1Char('/') + name);
}

// Holds the settings folder's lock (flock on the folder itself, so that no file is opened by path for it) while
// a file of it is read, merged and written, so that two processes saving at once both keep their changes. One
// that cannot have it within 2 s goes on without it.
class FolderLock {
public:
    explicit FolderLock(const QString& file) {
        fd_ = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                     O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return;
        const QDeadlineTimer deadline(2000);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
               !deadline.hasExpired())
            QThread::msleep(5);
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

const QString kept = QStringLiteral("changes to the settings last until Velmora ends");

}  // namespace

SettingsFile::SettingsFile(const QString& path) : QSettings(memoryPath(path), QSettings::IniFormat), path_(path) {
    QVariantMap known;
    {
        const QMutexLocker locker(&sharedLock);
        Shared& shared = sharedFiles()[path_];
        if (shared.users++ == 0) known = shared.keys;
    }
    // The first object of the file in a while starts from what was known of it.
    for (auto it = known.begin(); it != known.end(); ++it) setValue(it.key(), *it);
    synchronise();
}

SettingsFile::SettingsFile(const QString& name, InMemory)
    : QSettings(memoryPath(QStringLiteral("memory/") + name), QSettings::IniFormat) {}

SettingsFile::~SettingsFile() {
    if (path_.isEmpty()) return;
    synchronise();
    const QMutexLocker locker(&sharedLock);
    --sharedFiles()[path_].users;
}

std::unique_ptr<QSettings> SettingsFile::inMemory(const QString& name) {
    return std::unique_ptr<QSettings>(new SettingsFile(name, InMemory{}));
}

void SettingsFile::save() {
    if (!path_.isEmpty()) synchronise();
}

bool SettingsFile::event(QEvent* event) {
    if (event->type() != QEvent::UpdateRequest) return QSettings::event(event);
    // Qt's own save finds no file to write and ends at once; it clears the change flag, so the next change
    // asks again.
    QSettings::event(event);
    save();
    return true;
}

void SettingsFile::synchronise() {
    const QMutexLocker locker(&sharedLock);
    Shared& shared = sharedFiles()[path_];
    QVariantMap current;
    for (const QString& key : allKeys()) current.insert(key, value(key));
    // This process's changes since the file was last read or written.
    QVariantMap changed;
    QStringList removed;
    for (auto it = current.begin(); it != current.end(); ++it) {
        const auto before = shared.keys.constFind(it.key());
        if (before == shared.keys.constEnd() || *before != *it) changed.insert(it.key(), *it);
    }
    for (auto it = shared.keys.begin(); it != shared.keys.end(); ++it)
        if (!current.contains(it.key())) removed << it.key();

    const FolderLock folderLock(path_);
    RegularFile::Found found;
    const std::optional<QByteArray> bytes =
        RegularFile::read(path_, RegularFile::Links::refuse, &found, SettingsText::sizeLimit);
    readable_ = found.kind != RegularFile::Found::refused;
    QVariantMap onDisk;
    QByteArray otherSections;
    if (bytes && shared.bytes == bytes) {
        onDisk = shared.keys;
        otherSections = shared.otherSections;
    } else if (bytes) {
        onDisk = iniTopLevelKeys(*bytes);
        otherSections = iniOtherSections(*bytes);
    } else if (!readable_) {
        UnusedFiles::report(path_, found,
                            QStringLiteral("the settings are neither read nor kept; they last until Velmora ends"));
        onDisk = shared.keys;
        otherSections = shared.otherSections;
    }
    QVariantMap merged = onDisk;
    for (auto it = changed.begin(); it != changed.end(); ++it) merged.insert(it.key(), *it);
    for (const QString& key : std::as_const(removed)) merged.remove(key);

    // A file of another user, or one its owner may not write, is read and never replaced: that is told at once,
    // so that the person knows before changing anything that it will not be kept.
    using Kind = UnusedFiles::Entry::Kind;
    bool replaceable = readable_;
    if (bytes && found.owner != uint(::geteuid())) {
        replaceable = false;
        UnusedFiles::report(
            path_, Kind::foreign,
            QStringLiteral("it belongs to user %1, and another's file is not replaced; %2").arg(found.owner).arg(kept));
    } else if (bytes && !(found.mode & S_IWUSR)) {
        replaceable = false;
        UnusedFiles::report(path_, Kind::readOnly,
                            QStringLiteral("its mode %1 does not let its owner write it; %2")
                                .arg(found.mode, 4, 8, QLatin1Char('0'))
                                .arg(kept));
    }
    bool written = false;
    if (replaceable && (!changed.isEmpty() || !removed.isEmpty())) {
        const QByteArray text = SettingsText::iniText(merged, otherSections);
        if (bytes && text == *bytes) {
            written = true;
            shared.bytes = text;
        } else if (const auto failure = SettingsText::replace(path_, text)) {
            const bool denied = failure->error == EACCES || failure->error == EPERM || failure->error == EROFS;
            UnusedFiles::report(path_, denied ? Kind::readOnly : Kind::unwritten, failure->reason + "; " + kept);
        } else {
            written = true;
            shared.bytes = text;
        }
    }
    // Changes not written stay in memory: they are tried again at the next save and not taken back by what the
    // file still holds.
    if (!written) shared.bytes = bytes;
    shared.keys = written ? merged : onDisk;
    shared.otherSections = otherSections;
    for (auto it = merged.begin(); it != merged.end(); ++it) {
        const auto now = current.constFind(it.key());
        if (now == current.constEnd() || *now != *it) setValue(it.key(), *it);
    }
    for (auto it = current.begin(); it != current.end(); ++it)
        if (!merged.contains(it.key())) remove(it.key());
}

namespace Settings {

void save(QSettings& settings) {
    if (auto* file = dynamic_cast<SettingsFile*>(&settings))
        file->save();
    else
        settings.sync();
}

QString path(const QSettings& settings) {
    if (const auto* file = dynamic_cast<const SettingsFile*>(&settings)) return file->path();
    return settings.fileName();
}

}  // namespace Settings

}  // namespace tavlin
