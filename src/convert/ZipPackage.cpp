#include "convert/ZipPackage.h"

#include "convert/FileConverter.h"

#include "platform/SystemError.h"

#include <QDateTime>
#include <QFile>

#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace pellora::FileConverter {

namespace {

// Fast deflate: the package is made as quickly as its sheet, and is still a tenth of it.
constexpr int kLevel = 1;
constexpr size_t kOut = 1 << 18;
// Pieces handed over and not yet compressed; past this write() waits.
constexpr size_t kInFlight = 3;
constexpr uint64_t kLargest = std::numeric_limits<uint32_t>::max() - 1;

void put16(QByteArray& out, uint32_t v) {
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

struct Entry {
    QByteArray name;
    uint32_t crc = 0;
    uint64_t compressed = 0, size = 0, offset = 0;
};

}  // namespace

struct ZipPackage::State {
    QFile file;
    uint16_t time = 0, date = 0;
    std::vector<Entry> entries;
    z_stream z{};
    bool deflating = false;
    std::vector<unsigned char> out = std::vector<unsigned char>(kOut);

    std::mutex lock;
    std::condition_variable changed;
    std::deque<QByteArray> pieces;
    bool busy = false, stop = false;
    std::exception_ptr error;
    std::thread worker;

    [[noreturn]] void failed() {
        throw platform::SystemError("Couldn't write " + file.fileName() + ": " + file.errorString() + ".");
    }

    void writeOut(const char* data, qint64 size) {
        if (file.write(data, size) != size) failed();
    }

    // Compresses into the file; `finish` flushes the entry's last bytes.
    void deflatePiece(const QByteArray& piece, bool finish) {
        Entry& entry = entries.back();
        entry.size += uint64_t(piece.size());
        if (entry.size > kLargest) throw Failure("A workbook's sheet can be at most 4 GB");
        // (zlib answers a null buffer with the CRC's starting value.)
        if (!piece.isEmpty())
            entry.crc = uint32_t(crc32(entry.crc, reinterpret_cast<const Bytef*>(piece.constData()), uInt(piece.size())));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        z.avail_in = uInt(piece.size());
        int result = Z_OK;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            result = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
            const size_t made = out.size() - z.avail_out;
            writeOut(reinterpret_cast<const char*>(out.data()), qint64(made));
            entry.compressed += made;
        } while (z.avail_out == 0 || (finish && result != Z_STREAM_END));
    }

    void run() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            changed.wait(held, [this] { return stop || !pieces.empty(); });
            if (pieces.empty()) return;
            QByteArray piece = std::move(pieces.front());
            pieces.pop_front();
            busy = true;
            held.unlock();
            std::exception_ptr caught;
            try {
                if (!error) deflatePiece(piece, false);
            } catch (...) {
                caught = std::current_exception();
            }
            piece.clear();
            held.lock();
            if (caught && !error) error = caught;
            busy = false;
            changed.notify_all();
        }
    }

    // Waits for the pieces in flight; rethrows what went wrong with them.
    void drain() {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [this] { return pieces.empty() && !busy; });
        if (error) std::rethrow_exception(error);
    }
};

ZipPackage::ZipPackage(const QString& path) : m(std::make_unique<State>()) {
    m->file.setFileName(path);
    if (!m->file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) m->failed();
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.date();
    const QTime at = now.time();
    m->time = uint16_t((at.hour() << 11) | (at.minute() << 5) | (at.second() / 2));
    m->date = uint16_t(((std::max(day.year(), 1980) - 1980) << 9) | (day.month() << 5) | day.day());
    m->worker = std::thread([state = m.get()] { state->run(); });
}

ZipPackage::~ZipPackage() {
    {
        std::lock_guard<std::mutex> held(m->lock);
        m->stop = true;
        m->pieces.clear();
    }
    m->changed.notify_all();
    m->worker.join();
    if (m->deflating) deflateEnd(&m->z);
}

void ZipPackage::add(const QByteArray& name, const QByteArray& bytes) {
    begin(name);
    write(bytes);
    end();
}

void ZipPackage::begin(const QByteArray& name) {
    m->drain();
    Entry entry;
    entry.name = name;
    entry.offset = uint64_t(m->file.pos());
    if (entry.offset > kLargest) throw Failure("A workbook can be at most 4 GB");
    m->entries.push_back(entry);
    // The header is written again with the sizes once they are known.
    QByteArray header;
    put32(header, 0x04034b50);
    put16(header, 20);
    put16(header, 0);
    put16(header, 8);
    put16(header, m->time);
    put16(header, m->date);
    put32(header, 0);
    put32(header, 0);
    put32(header, 0);
    put16(header, uint16_t(name.size()));
    put16(header, 0);
    m->writeOut(header + name, header.size() + name.size());
    m->z = z_stream{};
    if (deflateInit2(&m->z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Failure("Couldn't compress " + QString::fromUtf8(name));
    m->deflating = true;
}

void ZipPackage::write(QByteArray piece) {
    std::unique_lock<std::mutex> held(m->lock);
    m->changed.wait(held, [this] { return m->pieces.size() < kInFlight || m->error; });
    if (m->error) std::rethrow_exception(m->error);
    m->pieces.push_back(std::move(piece));
    m->changed.notify_all();
}

void ZipPackage::end() {
    m->drain();
    m->deflatePiece(QByteArray(), true);
    deflateEnd(&m->z);
    m->deflating = false;
    const Entry& entry = m->entries.back();
    if (entry.compressed > kLargest || uint64_t(m->file.pos()) > kLargest) throw Failure("A workbook can be at most 4 GB");
    QByteArray sizes;
    put32(sizes, entry.crc);
    put32(sizes, uint32_t(entry.compressed));
    put32(sizes, uint32_t(entry.size));
    const qint64 end = m->file.pos();
    if (!m->file.seek(qint64(entry.offset) + 14)) m->failed();
    m->writeOut(sizes.constData(), sizes.size());
    if (!m->file.seek(end)) m->failed();
}

void ZipPackage::finish() {
    m->drain();
    const uint64_t start = uint64_t(m->file.pos());
    QByteArray directory;
    for (const Entry& entry : m->entries) {
        put32(directory, 0x02014b50);
        put16(directory, 0x0314);  // made on Unix, version 2.0
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 8);
        put16(directory, m->time);
        put16(directory, m->date);
        put32(directory, entry.crc);
        put32(directory, uint32_t(entry.compressed));
        put32(directory, uint32_t(entry.size));
        put16(directory, uint16_t(entry.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0100644u << 16);
        put32(directory, uint32_t(entry.offset));
        directory += entry.name;
    }
    const uint32_t directorySize = uint32_t(directory.size());
    if (start + directorySize > kLargest) throw Failure("A workbook can be at most 4 GB");
    put32(directory, 0x06054b50);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, uint16_t(m->entries.size()));
    put16(directory, uint16_t(m->entries.size()));
    put32(directory, directorySize);
    put32(directory, uint32_t(start));
    put16(directory, 0);
    m->writeOut(directory.constData(), directory.size());
    if (!m->file.flush()) m->failed();
    m->file.close();
}

}  // namespace pellora::FileConverter
