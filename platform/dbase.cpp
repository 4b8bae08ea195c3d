// Tables and queries over dBase files, on shapelib's DBF API.
//
// shapelib believes the file header: a record count or header length that the file does
// not hold makes it read past the data or hand back stale buffers. So every open checks
// the header against the size of the very file that shapelib then reads (the check runs
// inside our own file-open hook), and cross-checks shapelib's view with ours before any
// record is touched. Field texts are cut from the raw record with the checked layout.
//
// The open hook also pins the file name: left alone, shapelib swaps the extension for
// ".dbf"/".DBF" and would open a different file than the one named.
#include "platform/dbase.h"

#include <shapefil.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <optional>

namespace orvane::dbase {

// Turns a dBase file into a checked handle through openDbf and builds two cursors on it. Table
// holds the handle, a list of the undeleted record indices and a position in that list; an edit
// collects encoded field bytes, and post writes them through a second, newly checked handle that
// then replaces the first. Query copies the matching raw records into its own buffer and lets go
// of the file. Thread-local pointers carry the open request and the I/O failures between these
// calls and the hooks that shapelib calls back.
DbfError::DbfError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

constexpr int kFileHeaderSize = 32;
constexpr int kFieldDescriptorSize = 32;
constexpr unsigned char kHeaderTerminator = 0x0D;

// After readLayout has accepted a table, offset is at least 1, width is 1 to 255, and offset plus
// width stays within the record. The code that cuts and replaces field bytes relies on this and
// does no range check of its own.
struct Field {
    QString name;
    char type = 'C';
    int offset = 0;  // from the start of the record (byte 0 is the deletion flag)
    int width = 0;

    // Decides both directions: fieldDisplay trims these fields on the left too, and encodeField
    // checks them as numbers and aligns them right.
    bool numeric() const { return type == 'N' || type == 'F'; }
    bool operator==(const Field&) const = default;
};

struct Layout {
    int headerLength = 0;
    int recordLength = 0;
    int recordCount = 0;
    std::vector<Field> fields;

    // The record count is left out on purpose: records added at the end do not move the existing
    // ones. post therefore compares its record index with the new count separately.
    bool sameStructure(const Layout& o) const
    {
        return headerLength == o.headerLength && recordLength == o.recordLength && fields == o.fields;
    }
};

// The top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24 would not
// fit a signed int. The bytes 10 27 00 00 (hex) give 10000.
quint32 le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24); }
int le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// The mask keeps the low three bits, so 0x83 passes just like 0x03. 0x30, 0x31 and 0x32 have other
// low bits and must be listed.
bool knownVersion(unsigned char v)
{
    // dBase III/IV and FoxPro tables share the 32-byte field descriptors read here.
    return (v & 0x07) == 0x03 || v == 0x30 || v == 0x31 || v == 0x32;
}

// Reads and checks the header of an open file. Leaves the file position undefined.
bool readLayout(FILE* f, Layout& out, QString& why)
{
    // fstat asks about the open stream and not the path, so the size belongs to the file being
    // read even if the name is given to another file meanwhile.
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = QStringLiteral("not a regular file");
        return false;
    }
    const qint64 size = st.st_size;
    if (size == 0) {
        why = QStringLiteral("the file is empty");
        return false;
    }
    unsigned char head[kFileHeaderSize];
    if (size < kFileHeaderSize || std::fseek(f, 0, SEEK_SET) != 0
        || std::fread(head, 1, kFileHeaderSize, f) != size_t(kFileHeaderSize)) {
        why = QStringLiteral("the file is too short for a dBase table");
        return false;
    }
    if (!knownVersion(head[0])) {
        why = QStringLiteral("not a dBase table");
        return false;
    }
    // Kept unsigned until it has been compared with INT_MAX below; narrowing it at once could turn
    // a huge count into a negative one.
    const quint32 count = le32(head + 4);
    out.headerLength = le16(head + 8);
    out.recordLength = le16(head + 10);
    // The smallest header is 65 bytes: 32 for the fixed part, 32 for one field and 1 for the
    // terminator.
    if (out.headerLength < kFileHeaderSize + kFieldDescriptorSize + 1) {
        why = QStringLiteral("the header holds no field descriptions");
        return false;
    }
    // Two bytes are the least possible: the deletion flag and a field of width 1. The check also
    // keeps the division in the truncation message below from dividing by zero.
    if (out.recordLength < 2) {
        why = QStringLiteral("the record length %1 is invalid").arg(out.recordLength);
        return false;
    }
    if (out.headerLength > size) {
        why = QStringLiteral("the file is truncated inside its header");
        return false;
    }
    // Computed in 64 bits, as count times length can exceed an int. With a header of 97 bytes and
    // 10 records of 20, the file needs 297 bytes; one of 280 is refused with the message that it
    // holds 9. Extra bytes after the last record are accepted.
    if (count > quint32(INT_MAX)
        || qint64(out.headerLength) + qint64(count) * out.recordLength > size) {
        why = QStringLiteral("the file is truncated: the header announces %1 records of %2 bytes, "
                             "the file holds %3")
                  .arg(count)
                  .arg(out.recordLength)
                  .arg((size - out.headerLength) / out.recordLength);
        return false;
    }
    out.recordCount = int(count);

    // The stream already stands right after the fixed part, so this read takes the rest of the
    // header without another seek.
    QByteArray desc(out.headerLength - kFileHeaderSize, '\0');
    if (std::fread(desc.data(), 1, size_t(desc.size()), f) != size_t(desc.size())) {
        why = QStringLiteral("the header cannot be read");
        return false;
    }
    const auto* d = reinterpret_cast<const unsigned char*>(desc.constData());
    // Rounded down: a header of 97 bytes leaves 65 here, which makes two slots and one spare byte
    // for the terminator.
    const int descriptorSlots = int(desc.size()) / kFieldDescriptorSize;
    out.fields.clear();
    // Offsets are summed up from the widths and start behind the deletion flag. Widths 10 and 5
    // give the offsets 1 and 11, and the record must be at least 16 bytes long.
    int offset = 1;
    bool terminated = false;
    for (int i = 0; i < descriptorSlots; ++i) {
        const unsigned char* fd = d + i * kFieldDescriptorSize;
        // The terminator may also stand at the start of a slot, with further header bytes behind
        // it; those are not read as fields.
        if (fd[0] == kHeaderTerminator) {
            terminated = true;
            break;
        }
        Field field;
        const auto* name = reinterpret_cast<const char*>(fd);
        // A name that fills all 11 bytes has no closing NUL, so the length must be bounded.
        const size_t nameLength = strnlen(name, 11);
        field.name = QString::fromLatin1(name, qsizetype(nameLength)).trimmed();
        field.type = char(fd[11]);
        field.width = fd[16];  // one byte for every type, as shapelib reads it
        field.offset = offset;
        if (field.name.isEmpty()) {
            why = QStringLiteral("field %1 has no name").arg(i + 1);
            return false;
        }
        // strchr also finds the NUL that ends its string, so a zero type byte would pass without
        // the second test.
        if (!std::strchr("CNFDLM", field.type) || field.type == '\0') {
            why = QStringLiteral("field %1 has an unknown type").arg(field.name);
            return false;
        }
        // This is the bound that later field access rests on. The fields may end before the record
        // does; the remaining bytes are carried along unchanged.
        if (field.width == 0 || offset + field.width > out.recordLength) {
            why = QStringLiteral("field %1 does not fit into the record").arg(field.name);
            return false;
        }
        offset += field.width;
        out.fields.push_back(field);
    }
    // A terminator right after the last full slot is the usual case.
    if (!terminated && desc.size() > descriptorSlots * kFieldDescriptorSize
        && d[descriptorSlots * kFieldDescriptorSize] == kHeaderTerminator)
        terminated = true;
    if (!terminated) {
        why = QStringLiteral("the field descriptions are not terminated");
        return false;
    }
    // Reached when the very first slot begins with the terminator.
    if (out.fields.empty()) {
        why = QStringLiteral("the table has no fields");
        return false;
    }
    return true;
}

// ---- shapelib hooks --------------------------------------------------------------------

// Collects the failures shapelib reports while one of our calls runs.
struct IoState {
    bool failed = false;
    QString message;
};
// The hooks receive no context argument from their caller, so the current collector is found
// through this pointer. It is null outside an IoScope.
thread_local IoState* tlsIo = nullptr;

// Scopes can nest: each remembers the collector before it and puts it back at its end. Copying is
// forbidden because tlsIo points into the object itself.
class IoScope {
public:
    IoScope() : prev_(tlsIo) { tlsIo = &state; }
    ~IoScope() { tlsIo = prev_; }
    IoScope(const IoScope&) = delete;
    IoScope& operator=(const IoScope&) = delete;
    IoState state;

private:
    IoState* prev_;
};

// Keeps the first message, as later failures are often just consequences of it. Without an active
// scope the report is dropped.
void noteFailure(const QString& message)
{
    if (!tlsIo)
        return;
    tlsIo->failed = true;
    if (tlsIo->message.isEmpty())
        tlsIo->message = message;
}

// Holds an empty function until one is set, which hookOpen takes as no refusal.
std::function<bool(const QString&)>& writeRefusal()
{
    static std::function<bool(const QString&)> refused;
    return refused;
}

// What the open hook needs to know; set for the duration of one DBFOpenLL call.
struct OpenRequest {
    QByteArray path;
    bool inMemory = true;
    Layout layout;
    // Lets a single open attempt through. When shapelib tries another spelling of the extension
    // after a failure, the second call is turned away and the reason from the first one stays.
    bool attempted = false;
    // Stays 0 unless the open itself was denied or failed; openDbf uses it to choose between
    // falling back to read-only and giving up.
    int openErrno = 0;
    // The reason why an opened file was rejected; empty as long as there is none.
    QString invalid;
};
thread_local OpenRequest* tlsOpen = nullptr;

// What shapelib gets as its file: an open stream (a table held open, read unbuffered so
// that each record comes from the file as it is now), or the whole table read into memory
// at once (a query, which sweeps all records: no system call per record).
struct HookFile {
    // Non-null means that the hooks work on the stream; null means that they work on image and
    // pos.
    FILE* stream = nullptr;
    QByteArray image;
    qint64 pos = 0;
};

// Opens the path from the request, whatever name is passed in. On failure it returns null, which
// makes DBFOpenLL fail, and leaves the reason in the request for openDbf.
SAFile hookOpen(const char* /*shapelibsName*/, const char* access)
{
    OpenRequest* req = tlsOpen;
    // Only the table itself is opened; code-page side files are not used (text is Latin-1).
    if (!req || req->attempted || std::strcmp(access, "r") == 0)
        return nullptr;
    req->attempted = true;
    const bool forWriting = std::strcmp(access, "rb+") == 0;
    // Answers a refusal with EACCES, the same code as a real denial, so openDbf takes its usual
    // read-only fallback.
    if (forWriting && writeRefusal() && writeRefusal()(QFile::decodeName(req->path))) {
        req->openErrno = EACCES;
        return nullptr;
    }
    // The "e" in the mode closes the descriptor on exec, so a started program does not inherit the
    // table.
    FILE* f = std::fopen(req->path.constData(), forWriting ? "rb+e" : "rbe");
    if (!f) {
        req->openErrno = errno;
        return nullptr;
    }
    // Must come before readLayout, because setvbuf has to be called before the first read on a
    // stream.
    if (!req->inMemory)
        std::setvbuf(f, nullptr, _IONBF, 0);
    auto file = std::make_unique<HookFile>();
    // readLayout leaves the position somewhere in the header, while shapelib expects to begin at
    // the start of the file.
    bool ok = readLayout(f, req->layout, req->invalid) && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok && req->inMemory) {
        // Exactly the checked extent: header and records.
        const Layout& l = req->layout;
        // Widened before multiplying. For a header of 97 bytes and 10 records of 20 the image is
        // 297 bytes, and anything that follows in the file is left out.
        file->image.resize(qsizetype(l.headerLength) + qsizetype(l.recordCount) * l.recordLength);
        ok = std::fread(file->image.data(), 1, size_t(file->image.size()), f) == size_t(file->image.size());
        std::fclose(f);
        f = nullptr;
    }
    if (!ok) {
        // A more exact reason from readLayout is kept; the general one covers a failed seek or a
        // short read.
        if (req->invalid.isEmpty())
            req->invalid = QStringLiteral("the file cannot be read");
        if (f)
            std::fclose(f);
        return nullptr;
    }
    file->stream = f;
    // Ownership passes to the shapelib handle here and ends in hookClose. On the failure path
    // above, the unique_ptr frees the object instead.
    return reinterpret_cast<SAFile>(file.release());
}

HookFile* hookFile(SAFile file) { return reinterpret_cast<HookFile*>(file); }

// Follows fread: the result counts whole items. With an image of 297 bytes, position 280 and one
// item of 20 bytes, 17 are available, so the result is 0 and the position stays.
SAOffset hookRead(void* p, SAOffset size, SAOffset nmemb, SAFile file)
{
    HookFile* h = hookFile(file);
    if (h->stream)
        return SAOffset(std::fread(p, size_t(size), size_t(nmemb), h->stream));
    // Keeps the division below from dividing by zero.
    if (size == 0)
        return 0;
    // hookSeek allows a position beyond the end; the lower bound of 0 turns a read there into zero
    // items.
    const qint64 available = std::max<qint64>(0, h->image.size() - h->pos);
    const SAOffset items = std::min<SAOffset>(nmemb, SAOffset(available) / size);
    std::memcpy(p, h->image.constData() + h->pos, size_t(items * size));
    h->pos += qint64(items * size);
    return items;
}

SAOffset hookSeek(SAFile file, SAOffset offset, int whence)
{
    HookFile* h = hookFile(file);
    if (h->stream)
        return SAOffset(std::fseek(h->stream, long(offset), whence));
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = h->pos;
    else if (whence == SEEK_END)
        base = h->image.size();
    const qint64 target = base + qint64(offset);
    // SAOffset is unsigned, so a negative offset arrives as a very large number; the first test
    // refuses it. On refusal the position is not changed.
    if (offset > SAOffset(LLONG_MAX / 2) || target < 0)
        return SAOffset(-1);
    h->pos = target;
    return 0;
}

SAOffset hookTell(SAFile file)
{
    HookFile* h = hookFile(file);
    return h->stream ? SAOffset(std::ftell(h->stream)) : SAOffset(h->pos);
}

// Failures are noted as well as returned, since DBFUpdateHeader, through which post gets its data
// written, has no result to report them with.
SAOffset hookWrite(void* p, SAOffset size, SAOffset nmemb, SAFile file)
{
    HookFile* h = hookFile(file);
    if (!h->stream) {
        noteFailure(QStringLiteral("the table is open for reading only"));
        return 0;
    }
    const size_t written = std::fwrite(p, size_t(size), size_t(nmemb), h->stream);
    if (written != size_t(nmemb))
        noteFailure(QString::fromLocal8Bit(std::strerror(errno)));
    return SAOffset(written);
}

int hookFlush(SAFile file)
{
    HookFile* h = hookFile(file);
    if (!h->stream)
        return 0;
    // The order matters: fflush hands what the stream still holds to the system, and fsync then
    // waits until the system has put it on the disk.
    if (std::fflush(h->stream) != 0 || fsync(fileno(h->stream)) != 0) {
        noteFailure(QString::fromLocal8Bit(std::strerror(errno)));
        return EOF;
    }
    return 0;
}

// Counterpart of hookOpen: frees the HookFile that was released there, including the image of a
// table in memory.
int hookClose(SAFile file)
{
    HookFile* h = hookFile(file);
    const int result = h->stream ? std::fclose(h->stream) : 0;
    delete h;
    return result;
}

// Replaces shapelib's default error output, so its messages can become part of an exception text.
void hookError(const char* message)
{
    noteFailure(QString::fromLocal8Bit(message));
}

// DBFClose still writes out a record or header marked as changed. Code that gives up a write must
// clear those marks before the handle is destroyed, as readRecord and post do.
struct DbfCloser {
    void operator()(DBFInfo* h) const
    {
        if (h)
            DBFClose(h);
    }
};
using Handle = std::unique_ptr<DBFInfo, DbfCloser>;

struct Opened {
    Handle handle;
    Layout layout;
    // True also when write access was not asked for, not just when it was denied.
    bool readOnly = true;
};

QString openFailure(const QString& path, const QString& why)
{
    return QStringLiteral("Cannot open the table %1: %2").arg(QDir::toNativeSeparators(path), why);
}

// Opens `path` read-write when asked and the file is writable, else read-only. A table
// that stays open reads the file unbuffered; a query reads the table into memory in one go.
Opened openDbf(const QString& path, bool wantWrite, bool inMemory)
{
    // These checks give a clear message for the common mistakes. They do not replace readLayout,
    // which examines the file again once it is open.
    const QFileInfo info(path);
    if (!info.exists())
        throw DbfOpenError(openFailure(path, QStringLiteral("the file does not exist")));
    if (!info.isFile())
        throw DbfOpenError(openFailure(path, QStringLiteral("not a file")));

    SAHooks hooks;
    // Fills the whole structure first, so that hooks not replaced below still have a working
    // default.
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = hookOpen;
    hooks.FRead = hookRead;
    hooks.FWrite = hookWrite;
    hooks.FSeek = hookSeek;
    hooks.FTell = hookTell;
    hooks.FFlush = hookFlush;
    hooks.FClose = hookClose;
    hooks.Error = hookError;

    const QByteArray encoded = QFile::encodeName(info.absoluteFilePath());
    // A first guess that spares a failing attempt; the actual open decides.
    bool write = wantWrite && info.isWritable();
    // Runs at most twice: a second round happens only after write has gone from true to false.
    // Each round starts with a new request, so no reason is carried over.
    for (;;) {
        OpenRequest req;
        req.path = encoded;
        req.inMemory = inMemory;
        IoScope io;
        // Set just around the call; once it is null again, hookOpen refuses any further open.
        tlsOpen = &req;
        Handle h(DBFOpenLL(encoded.constData(), write ? "rb+" : "rb", &hooks));
        tlsOpen = nullptr;
        if (!h) {
            // Checked before errno: here the file did open but its content was rejected, and
            // trying again read-only would not change that.
            if (!req.invalid.isEmpty())
                throw DbfOpenError(openFailure(path, req.invalid));
            if (write && (req.openErrno == EACCES || req.openErrno == EROFS || req.openErrno == EPERM)) {
                write = false;  // not writable after all: read-only
                continue;
            }
            if (req.openErrno != 0)
                throw DbfOpenError(openFailure(path, QString::fromLocal8Bit(std::strerror(req.openErrno))));
            // No reason was recorded, so readLayout accepted the file and shapelib itself turned
            // it down.
            throw DbfOpenError(openFailure(path, QStringLiteral("not a dBase table")));
        }
        // shapelib must see the table exactly as checked, or its reads are not bounded.
        const Layout& l = req.layout;
        bool same = h->nRecords == l.recordCount && h->nRecordLength == l.recordLength
                    && h->nHeaderLength == l.headerLength && h->nFields == int(l.fields.size());
        // The loop is entered only if the field counts agree, so neither shapelib's arrays nor our
        // list is read past its end.
        for (int i = 0; same && i < h->nFields; ++i) {
            const Field& f = l.fields[size_t(i)];
            same = h->panFieldOffset[i] == f.offset && h->panFieldSize[i] == f.width
                   && h->pachFieldType[i] == f.type;
        }
        if (!same)
            throw DbfOpenError(openFailure(path, QStringLiteral("the header is inconsistent")));
        return Opened{std::move(h), req.layout, !write};
    }
}

// The raw bytes of one record, or nullptr after a read failure (the cache is dropped so
// that a partly read buffer is never served as the record).
const char* readRecord(DBFInfo* h, int index)
{
    IoScope io;
    const char* rec = DBFReadTuple(h, index);
    if (!rec) {
        h->nCurrentRecord = -1;
        // Clearing the mark keeps a later load or close from writing the partly read buffer into
        // the file.
        h->bCurrentRecordModified = 0;
    }
    return rec;
}

// Callers fetch the same record with readRecord first, so a read failure is caught there and is
// not taken for an answer about deletion.
bool isDeleted(DBFInfo* h, int index)
{
    return DBFIsRecordDeleted(h, index) != 0;
}

// The display text of a field: character fields right-trimmed, numeric fields trimmed,
// a numeric field shapelib counts as NULL (blank or '*' filled) reads "".
QString fieldDisplay(const char* p, const Field& f)
{
    // The text ends at the field width or at a NUL, whichever comes first, as the raw record has
    // no end mark of its own per field.
    qsizetype n = 0;
    while (n < f.width && p[n] != '\0')
        ++n;
    while (n > 0 && p[n - 1] == ' ')
        --n;
    // The bytes "  3.50" of a numeric field read "3.50", and "******" reads "". In a character
    // field leading blanks are part of the text and stay.
    if (f.numeric()) {
        while (n > 0 && *p == ' ') {
            ++p;
            --n;
        }
        if (n > 0 && *p == '*')
            n = 0;
    }
    return QString::fromLatin1(p, n);
}

QString displayText(const char* record, const Field& f)
{
    return fieldDisplay(record + f.offset, f);
}

// Ignores case and returns the first match, so of two fields with the same name the second can be
// reached by index only. -1 means not found.
int findField(const std::vector<Field>& fields, const QString& name)
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList namesOf(const std::vector<Field>& fields)
{
    QStringList names;
    names.reserve(qsizetype(fields.size()));
    for (const Field& f : fields)
        names << f.name;
    return names;
}

// Accepts forms such as 5, -.5, 3. and 1e-3; a lone point or sign is refused because at least one
// digit is required.
bool isNumberText(const QByteArray& text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(QString::fromLatin1(text)).hasMatch();
}

// The field bytes for `text`, exactly `f.width` long; throws when the text does not fit.
QByteArray encodeField(const Field& f, const QString& text)
{
    // Latin-1 ends at 0xFF, and a NUL would cut the text short when fieldDisplay reads it back.
    for (QChar c : text)
        if (c.unicode() > 0xFF || c.unicode() == 0)
            throw DbfAccessError(QStringLiteral("The text for field %1 holds a character that the "
                                                "table cannot store: %2")
                                     .arg(f.name, text));
    QByteArray bytes = text.toLatin1();
    if (f.numeric()) {
        bytes = bytes.trimmed();
        // A decimal comma is accepted: "3,5" for a width of 6 is stored as three blanks and "3.5".
        // "1,234.5" becomes "1.234.5" and is refused as no number.
        bytes.replace(',', '.');
        // Empty text is allowed and yields a field full of blanks, which reads back as "".
        if (!bytes.isEmpty() && !isNumberText(bytes))
            throw DbfAccessError(QStringLiteral("Field %1 takes a number, not \"%2\"").arg(f.name, text));
        if (bytes.size() > f.width)
            throw DbfAccessError(QStringLiteral("The number \"%1\" is longer than field %2 (%3 characters)")
                                     .arg(text, f.name)
                                     .arg(f.width));
        return QByteArray(f.width - bytes.size(), ' ') + bytes;
    }
    // For a width of 3, "AB" with two blanks is cut to "AB" with one, while "ABCD" throws and
    // loses nothing silently.
    if (bytes.size() > f.width) {
        // Trailing blanks beyond the width change nothing that is read back.
        for (qsizetype i = f.width; i < bytes.size(); ++i)
            if (bytes[i] != ' ')
                throw DbfAccessError(QStringLiteral("The text \"%1\" is longer than field %2 (%3 characters)")
                                         .arg(text, f.name)
                                         .arg(f.width));
        bytes.truncate(f.width);
    }
    return bytes + QByteArray(f.width - bytes.size(), ' ');
}

QString notOpen() { return QStringLiteral("The table is not open"); }

}  // namespace

// ---- Table -----------------------------------------------------------------------------

struct Table::Impl {
    QString name;
    // Kept apart from name: setTableName may change the name while the table is open, and post and
    // refresh must still reach the file that was opened.
    QString path;  // what was opened
    Handle handle;
    Layout layout;
    bool readOnly = false;
    std::vector<int> live;  // record indices of the records that are not deleted
    int pos = -1;           // index into live; -1 when there is no record
    // Set when next is called on the last record, not on arriving there; the last record stays
    // current meanwhile.
    bool eof = true;
    bool bof = true;
    bool editing = false;
    // An empty entry means that the field was not set. A filled one has exactly the width of its
    // field, so post can swap it in without moving other bytes.
    std::vector<std::optional<QByteArray>> pending;

    void requireOpen() const
    {
        if (!handle)
            throw DbfAccessError(notOpen());
    }

    // Reads every record into a local list first and changes the members last, so a failure leaves
    // the table as it was.
    void adopt(Opened&& o, const QString& openedPath)
    {
        std::vector<int> rows;
        rows.reserve(size_t(o.layout.recordCount));
        for (int i = 0; i < o.layout.recordCount; ++i) {
            if (!readRecord(o.handle.get(), i))
                throw DbfOpenError(openFailure(openedPath, QStringLiteral("record %1 cannot be read").arg(i + 1)));
            if (!isDeleted(o.handle.get(), i))
                rows.push_back(i);
        }
        handle = std::move(o.handle);
        layout = std::move(o.layout);
        readOnly = o.readOnly;
        path = openedPath;
        live = std::move(rows);
    }

    const char* current() const
    {
        requireOpen();
        if (pos < 0)
            return nullptr;
        // pos counts undeleted records, while shapelib wants the index in the file; live
        // translates between the two.
        const char* rec = readRecord(handle.get(), live[size_t(pos)]);
        if (!rec)
            throw DbfAccessError(QStringLiteral("Record %1 of %2 cannot be read")
                                     .arg(live[size_t(pos)] + 1)
                                     .arg(QDir::toNativeSeparators(path)));
        return rec;
    }

    void checkField(int index) const
    {
        if (index < 0 || index >= int(layout.fields.size()))
            throw DbfFieldError(QStringLiteral("The table has no field number %1").arg(index));
    }

    int fieldByName(const QString& fieldName) const
    {
        const int i = findField(layout.fields, fieldName);
        if (i < 0)
            throw DbfFieldError(QStringLiteral("The table %1 has no field %2")
                                    .arg(QDir::toNativeSeparators(path), fieldName));
        return i;
    }

    // Moving the cursor ends an edit by posting it, as the program's grids expect.
    void leaveEdit(Table& t)
    {
        // A failing post throws from here, so the caller's move does not take place and the edit
        // stays open.
        requireOpen();
        if (editing)
            t.post();
    }

    // p is not checked; callers pass a valid position. For an empty table it is ignored and both
    // end flags are set.
    void setPos(int p)
    {
        pos = live.empty() ? -1 : p;
        eof = bof = live.empty();
    }
};

Table::Table() : d(std::make_unique<Impl>()) {}
Table::~Table() = default;

void Table::setTableName(const QString& name) { d->name = name; }
QString Table::tableName() const { return d->name; }

bool Table::exists() const
{
    return !d->name.isEmpty() && QFileInfo(d->name).isFile();
}

void Table::open()
{
    // Closing comes first, so a failed open leaves the table closed and not on its former file.
    close();
    if (d->name.isEmpty())
        throw DbfOpenError(QStringLiteral("Cannot open a table without a file name"));
    // Made absolute once, so a later change of the current directory does not lead post or refresh
    // to another file.
    const QString path = QFileInfo(d->name).absoluteFilePath();
    d->adopt(openDbf(path, true, false), path);
    d->setPos(0);
    d->bof = true;
}

void Table::close()
{
    // Drops an open edit without storing it, unlike the cursor moves, which post it.
    d->editing = false;
    d->pending.clear();
    d->handle.reset();
    d->layout = Layout{};
    d->live.clear();
    d->pos = -1;
    d->eof = d->bof = true;
    d->readOnly = false;
}

bool Table::active() const { return bool(d->handle); }
bool Table::readOnly() const { return d->readOnly; }

void Table::first()
{
    d->leaveEdit(*this);
    d->setPos(0);
    d->bof = true;
}

void Table::last()
{
    d->leaveEdit(*this);
    d->setPos(int(d->live.size()) - 1);
    // eof is set at once although the last record is current. In a table of three records pos is 2
    // and recNo is 3.
    d->eof = true;
}

void Table::next()
{
    d->leaveEdit(*this);
    if (d->pos < 0)
        return;
    if (d->pos + 1 < int(d->live.size())) {
        ++d->pos;
        d->bof = false;
        d->eof = false;
    } else {
        // The position stays on the last record, so a loop that tests eof before each pass sees
        // every record once.
        d->eof = true;
    }
}

void Table::prior()
{
    d->leaveEdit(*this);
    if (d->pos < 0)
        return;
    if (d->pos > 0) {
        --d->pos;
        d->bof = false;
        d->eof = false;
    } else {
        d->bof = true;
    }
}

bool Table::eof() const { return d->eof; }
bool Table::bof() const { return d->bof; }
int Table::recordCount() const { return int(d->live.size()); }
// Counts undeleted records from 1; 0 means that there is no record.
int Table::recNo() const { return d->pos + 1; }

void Table::moveTo(int recNo)
{
    // An open edit is posted even if the requested number then turns out to be out of range and
    // the cursor stays.
    d->leaveEdit(*this);
    if (recNo < 1 || recNo > int(d->live.size()))
        return;
    d->pos = recNo - 1;
    d->eof = d->bof = false;
}

// Compares the display text exactly, case included: a numeric field showing "3.50" is not found by
// "3.5". Without a match the cursor and its flags stay where they were.
bool Table::locate(const QString& name, const QString& text)
{
    d->leaveEdit(*this);
    const int field = d->fieldByName(name);
    const Field& f = d->layout.fields[size_t(field)];
    for (size_t i = 0; i < d->live.size(); ++i) {
        const char* rec = readRecord(d->handle.get(), d->live[i]);
        if (!rec)
            throw DbfAccessError(QStringLiteral("Record %1 of %2 cannot be read")
                                     .arg(d->live[i] + 1)
                                     .arg(QDir::toNativeSeparators(d->path)));
        if (displayText(rec, f) == text) {
            d->pos = int(i);
            d->eof = d->bof = false;
            return true;
        }
    }
    return false;
}

int Table::fieldCount() const { return int(d->layout.fields.size()); }

QString Table::fieldName(int index) const
{
    d->checkField(index);
    return d->layout.fields[size_t(index)].name;
}

// On a closed table the layout is empty, so the result is -1 and no exception.
int Table::fieldIndex(const QString& name) const { return findField(d->layout.fields, name); }
QStringList Table::fieldNames() const { return namesOf(d->layout.fields); }

QString Table::fieldText(int index) const
{
    d->requireOpen();
    d->checkField(index);
    const Field& f = d->layout.fields[size_t(index)];
    // editing is tested first because pending has no entries outside an edit. The new value goes
    // through the same trimming as a stored one, so it looks as it will after post.
    if (d->editing && d->pending[size_t(index)]) {
        return fieldDisplay(d->pending[size_t(index)]->constData(), f);
    }
    const char* rec = d->current();
    return rec ? displayText(rec, f) : QString();
}

QString Table::fieldText(const QString& name) const
{
    d->requireOpen();
    return fieldText(d->fieldByName(name));
}

void Table::edit()
{
    d->requireOpen();
    if (d->readOnly)
        throw DbfAccessError(QStringLiteral("The table %1 is read-only").arg(QDir::toNativeSeparators(d->path)));
    if (d->pos < 0)
        throw DbfAccessError(QStringLiteral("The table %1 has no record to edit").arg(QDir::toNativeSeparators(d->path)));
    // A second call keeps the values already set; assigning pending again would discard them.
    if (d->editing)
        return;
    d->pending.assign(d->layout.fields.size(), std::nullopt);
    d->editing = true;
}

bool Table::editing() const { return d->editing; }

void Table::setFieldText(int index, const QString& text)
{
    d->requireOpen();
    if (!d->editing)
        throw DbfAccessError(QStringLiteral("The table is not in edit mode"));
    d->checkField(index);
    // If encodeField throws, the assignment does not happen and an earlier value for the field
    // remains. The file is not touched before post.
    d->pending[size_t(index)] = encodeField(d->layout.fields[size_t(index)], text);
}

void Table::setFieldText(const QString& name, const QString& text)
{
    d->requireOpen();
    setFieldText(d->fieldByName(name), text);
}

void Table::post()
{
    d->requireOpen();
    if (!d->editing)
        throw DbfAccessError(QStringLiteral("The table is not in edit mode"));
    bool changed = false;
    for (const auto& p : d->pending)
        changed = changed || p.has_value();
    // An edit in which no field was set ends without opening or writing the file.
    if (!changed) {
        cancel();
        return;
    }
    const int index = d->live[size_t(d->pos)];
    const QString where = QDir::toNativeSeparators(d->path);

    // Start from the record as it is on disk now, so that fields not edited keep whatever
    // they hold, and write only into a file whose layout is still the one we know.
    Opened fresh = openDbf(d->path, true, false);
    if (fresh.readOnly)
        throw DbfAccessError(QStringLiteral("The table %1 is read-only").arg(where));
    // Offsets and index come from the earlier open. Another structure or a shorter table would put
    // the bytes into the wrong place, so the edit is refused.
    if (!fresh.layout.sameStructure(d->layout) || index >= fresh.layout.recordCount)
        throw DbfAccessError(QStringLiteral("The table %1 was changed by another program; "
                                            "the edit is not stored").arg(where));
    DBFInfo* h = fresh.handle.get();
    const char* rec = readRecord(h, index);
    // The record may have been deleted since the table was opened; writing into it would store an
    // edit that is not shown again.
    if (!rec || isDeleted(h, index))
        throw DbfAccessError(QStringLiteral("Record %1 of %2 cannot be read").arg(index + 1).arg(where));
    // A copy of its own, so the replacements do not alter shapelib's buffer before DBFWriteTuple
    // takes the whole record.
    QByteArray record(rec, d->layout.recordLength);
    // Each value has the width of the bytes it replaces, so later offsets stay right: offset 11
    // with width 5 changes the bytes 11 to 15.
    for (size_t i = 0; i < d->pending.size(); ++i)
        if (d->pending[i])
            record.replace(d->layout.fields[i].offset, d->layout.fields[i].width, *d->pending[i]);

    IoScope io;
    const int ok = DBFWriteTuple(h, index, record.data());
    if (ok)
        DBFUpdateHeader(h);  // writes the record, then flushes (and syncs) the file
    // DBFUpdateHeader returns nothing, so a failed write or sync shows up only in the state that
    // the hooks filled.
    if (!ok || io.state.failed) {
        // Clears all marks, because the new handle is closed by the throw and would otherwise try
        // to write again. The former handle and the pending values stay, so the caller can post
        // once more or cancel.
        h->nCurrentRecord = -1;
        h->bCurrentRecordModified = 0;
        h->bUpdated = 0;
        throw DbfAccessError(QStringLiteral("Writing record %1 of %2 failed%3")
                                 .arg(index + 1)
                                 .arg(where, io.state.message.isEmpty() ? QString()
                                                                        : QStringLiteral(": ") + io.state.message));
    }
    h->bUpdated = 0;  // all written; closing has nothing left to do

    // Continue on the handle that has just written, keeping the cursor on this record.
    d->handle = std::move(fresh.handle);
    // Reached only after a successful write; each failure above leaves by an exception with the
    // edit still open.
    d->editing = false;
    d->pending.clear();
}

// Does nothing harmful without an edit, so it needs no check for one or for an open table.
void Table::cancel()
{
    d->editing = false;
    d->pending.clear();
}

void Table::refresh()
{
    d->leaveEdit(*this);
    // Remembers the record index in the file, since positions in live shift when records before it
    // are deleted.
    const int index = d->pos >= 0 ? d->live[size_t(d->pos)] : -1;
    const bool eof = d->eof;
    const bool bof = d->bof;
    Opened fresh = openDbf(d->path, true, false);
    // adopt assigns to d->path, so it is given a copy and not a reference to the member it
    // overwrites.
    const QString path = d->path;
    d->adopt(std::move(fresh), path);
    if (d->live.empty()) {
        d->setPos(0);
        return;
    }
    // The same record when it is still there, else the next one that is.
    size_t i = 0;
    // If the cursor was on record index 2 and live is now 0, 3, 5, the search stops at index 3.
    while (i < d->live.size() && d->live[i] < index)
        ++i;
    // When no later record is left, the last one becomes current.
    d->pos = int(std::min(i, d->live.size() - 1));
    d->eof = eof;
    d->bof = bof;
}

// ---- Query -----------------------------------------------------------------------------

struct Query::Impl {
    QString folder;
    QStringList sql;
    bool active = false;
    QString path;
    std::vector<Field> fields;
    int recordLength = 0;
    QByteArray rows;  // the result records, raw, one after the other
    int count = 0;
    // Stays 0 for an empty result, unlike in Table, where -1 marks that case; fieldText therefore
    // looks at count.
    int pos = 0;
    bool eof = true;
    bool bof = true;

    void requireActive() const
    {
        if (!active)
            throw DbfAccessError(QStringLiteral("The query is not open"));
    }
};

Query::Query() : d(std::make_unique<Impl>()) {}
Query::~Query() = default;

void Query::setFolder(const QString& folder) { d->folder = folder; }
QString Query::folder() const { return d->folder; }

void Query::clearSql()
{
    // A result belongs to the text that produced it, so any change of the text closes the query.
    close();
    d->sql.clear();
}

void Query::addSql(const QString& line)
{
    close();
    d->sql << line;
}

QString Query::sql() const { return d->sql.join(QLatin1Char('\n')); }

void Query::open()
{
    close();
    // Accepts one form: all columns from a file name without blanks, slashes or quotes, optionally
    // with atomic_nr equal to a whole number. Line breaks count as blanks, so the text may be
    // spread over several addSql calls.
    static const QRegularExpression select(
        QStringLiteral("^\\s*select\\s*\\*\\s*from\\s+([^\\s/\\\\\"']+)"
                       "(?:\\s+where\\s+atomic_nr\\s*=\\s*([+-]?\\d+))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = sql();
    const QRegularExpressionMatch m = select.match(text);
    if (!m.hasMatch())
        throw DbfQueryError(QStringLiteral("Unsupported query: %1").arg(text));
    std::optional<qlonglong> wanted;
    // Without a where part the group is empty and wanted stays unset, which selects every
    // undeleted record.
    if (m.capturedLength(2) > 0) {
        bool ok = false;
        wanted = m.captured(2).toLongLong(&ok);
        if (!ok)
            throw DbfQueryError(QStringLiteral("Number out of range in query: %1").arg(text));
    }
    const QDir dir(d->folder.isEmpty() ? QDir::currentPath() : d->folder);
    const QString path = dir.filePath(m.captured(1));

    Opened o = openDbf(path, false, true);
    int key = -1;
    if (wanted) {
        key = findField(o.layout.fields, QStringLiteral("ATOMIC_NR"));
        if (key < 0)
            throw DbfFieldError(QStringLiteral("The table %1 has no field ATOMIC_NR")
                                    .arg(QDir::toNativeSeparators(path)));
    }
    QByteArray rows;
    int count = 0;
    const int length = o.layout.recordLength;
    // Only a first estimate; with a wanted number, several records can still match and the buffer
    // then grows.
    rows.reserve(qsizetype(length) * (wanted ? 1 : o.layout.recordCount));
    for (int i = 0; i < o.layout.recordCount; ++i) {
        const char* rec = readRecord(o.handle.get(), i);
        if (!rec)
            throw DbfOpenError(openFailure(path, QStringLiteral("record %1 cannot be read").arg(i + 1)));
        if (isDeleted(o.handle.get(), i))
            continue;
        if (wanted) {
            bool ok = false;
            // Compared as numbers, so a field holding "8" or "8.00" matches 8. A blank field does
            // not convert and is skipped.
            const double z = displayText(rec, o.layout.fields[size_t(key)]).toDouble(&ok);
            if (!ok || z != double(*wanted))
                continue;
        }
        // The whole record is kept, deletion flag included, so the field offsets apply to the
        // result unchanged.
        rows.append(rec, length);
        ++count;
    }
    // The members are filled only after the last step that throws, so a failed open leaves the
    // query closed.
    d->path = path;
    d->fields = std::move(o.layout.fields);
    d->recordLength = length;
    d->rows = std::move(rows);
    d->count = count;
    d->pos = 0;
    d->bof = true;
    d->eof = count == 0;
    d->active = true;
}

// Keeps folder and SQL text, so the same query can be opened again to read the file anew.
void Query::close()
{
    d->active = false;
    d->fields.clear();
    d->rows.clear();
    d->count = 0;
    d->pos = 0;
    d->eof = d->bof = true;
}

bool Query::active() const { return d->active; }

void Query::first()
{
    d->requireActive();
    d->pos = 0;
    d->bof = true;
    d->eof = d->count == 0;
}

void Query::next()
{
    d->requireActive();
    if (d->pos + 1 < d->count) {
        ++d->pos;
        d->bof = d->eof = false;
    } else {
        // The last record stays current, as in Table; on an empty result eof is simply set again.
        d->eof = true;
    }
}

void Query::prior()
{
    d->requireActive();
    if (d->pos > 0) {
        --d->pos;
        d->bof = d->eof = false;
    } else {
        d->bof = true;
    }
}

bool Query::eof() const { return d->eof; }
bool Query::bof() const { return d->bof; }
int Query::recordCount() const { return d->count; }
QStringList Query::fieldNames() const { return namesOf(d->fields); }

QString Query::fieldText(int index) const
{
    d->requireActive();
    // Checked before the empty case, so a wrong index throws even when the result has no records.
    if (index < 0 || index >= int(d->fields.size()))
        throw DbfFieldError(QStringLiteral("The query result has no field number %1").arg(index));
    if (d->count == 0)
        return QString();
    // For position 2, a record length of 20 and a field offset of 11, the text starts at byte 51
    // of rows.
    return displayText(d->rows.constData() + qsizetype(d->pos) * d->recordLength, d->fields[size_t(index)]);
}

QString Query::fieldText(const QString& name) const
{
    d->requireActive();
    const int i = findField(d->fields, name);
    if (i < 0)
        throw DbfFieldError(QStringLiteral("The table %1 has no field %2")
                                .arg(QDir::toNativeSeparators(d->path), name));
    return fieldText(i);
}

void setWriteRefusalForTesting(std::function<bool(const QString& path)> refused)
{
    // Applies to every later open for writing, including the one inside post; an empty function
    // lifts the refusal.
    writeRefusal() = std::move(refused);
}

}  // namespace orvane::dbase
