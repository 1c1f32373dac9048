/*
 * Decodes a compressed response body piece by piece and hands the output to a sink in blocks of up
 * to 64 KiB. create() picks the coding and prepares State; feed() then routes each piece to zlib
 * or Brotli, whose state carries over between calls. A broken stream leaves a text in error and
 * makes later calls fail. After the last piece, finished() tells a complete body from one cut
 * short.
 */
#include "engine/net/content_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype outputSize = 65536;

enum class Coding { Gzip, Deflate, Brotli };

} // namespace

struct ContentDecoder::State
{
    Coding coding = Coding::Gzip;
    z_stream zlib{};
    // Guards inflateEnd(), and for deflate also shows that the framing has been decided.
    bool zlibReady = false;
    BrotliDecoderState *brotli = nullptr;
    QByteArray head; // the first bytes of a deflate body, until its framing is known
    bool ended = false;
    QString error;
    std::array<char, outputSize> output{};

    ~State()
    {
        if (zlibReady)
            inflateEnd(&zlib);
        if (brotli)
            BrotliDecoderDestroyInstance(brotli);
    }

    // The sign and size of windowBits choose the framing: 31 for gzip, 15 for zlib, -15 for a bare
    // deflate stream.
    bool startZlib(int windowBits)
    {
        zlibReady = inflateInit2(&zlib, windowBits) == Z_OK;
        if (!zlibReady)
            error = u"cannot start the decoder"_s;
        return zlibReady;
    }

    bool inflateSome(const char *data, qsizetype length, const Sink &sink)
    {
        zlib.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        // zlib counts in 32 bits, so a piece has to fit in uInt.
        zlib.avail_in = uInt(length);
        for (;;) {
            // The end may fall exactly at the end of a piece, so this also catches data that
            // arrives with a later call.
            if (ended && zlib.avail_in > 0) {
                // Another gzip member may follow; anything else after the end is not the file.
                if (coding != Coding::Gzip || inflateReset(&zlib) != Z_OK) {
                    error = u"data after the end of the coded stream"_s;
                    return false;
                }
                ended = false;
            }
            zlib.next_out = reinterpret_cast<Bytef *>(output.data());
            zlib.avail_out = uInt(output.size());
            const int result = inflate(&zlib, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible, for example when the previous
            // round used up the input and exactly filled the output.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                error = u"the coded body is damaged (%1)"_s.arg(
                    QString::fromLatin1(zlib.msg ? zlib.msg : "zlib error"));
                return false;
            }
            const qsizetype produced = output.size() - qsizetype(zlib.avail_out);
            // No error is set when the sink stops the decoding, so a false result with an empty
            // error() means the sink said stop.
            if (produced > 0 && !sink(output.data(), produced))
                return false;
            if (result == Z_STREAM_END)
                ended = true;
            // Done when the input is used up and the output had room to spare.
            if (zlib.avail_in == 0 && (zlib.avail_out > 0 || result == Z_STREAM_END))
                return true;
            if (result == Z_BUF_ERROR && produced == 0)
                return true;
        }
    }

    bool feedDeflate(const char *data, qsizetype length, const Sink &sink)
    {
        if (!zlibReady) {
            // "deflate" is a zlib stream by the standard, a bare one from many servers.
            head.append(data, length);
            // The framing test needs two bytes; a single first byte waits in head for the next
            // piece.
            if (head.size() < 2)
                return true;
            const auto first = uchar(head[0]);
            // A zlib header has 8 in its low four bits and is a multiple of 31 as a big-endian
            // number. 78 9c passes, since 0x789c is 30876, or 31 times 996; a first byte of 4b
            // fails and is taken as bare deflate.
            const bool wrapped = (first & 0x0f) == 8 && ((first << 8) | uchar(head[1])) % 31 == 0;
            if (!startZlib(wrapped ? 15 : -15))
                return false;
            // The held bytes belong to the stream and go in first; they already include the
            // current piece.
            const QByteArray start = std::exchange(head, QByteArray());
            return inflateSome(start.constData(), start.size(), sink);
        }
        return inflateSome(data, length, sink);
    }

    bool feedBrotli(const char *data, qsizetype length, const Sink &sink)
    {
        size_t availableIn = size_t(length);
        auto nextIn = reinterpret_cast<const uint8_t *>(data);
        for (;;) {
            size_t availableOut = size_t(output.size());
            auto nextOut = reinterpret_cast<uint8_t *>(output.data());
            // Advances nextIn and lowers availableIn, so the next round goes on where this one
            // stopped.
            const BrotliDecoderResult result = BrotliDecoderDecompressStream(brotli, &availableIn, &nextIn,
                                                                             &availableOut, &nextOut, nullptr);
            const qsizetype produced = output.size() - qsizetype(availableOut);
            if (produced > 0 && !sink(output.data(), produced))
                return false;
            switch (result) {
            case BROTLI_DECODER_RESULT_ERROR:
                error = u"the coded body is damaged (%1)"_s.arg(
                    QString::fromLatin1(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(brotli))));
                return false;
            case BROTLI_DECODER_RESULT_SUCCESS:
                ended = true;
                // Unlike gzip, a Brotli body is one stream here, and leftover bytes are an error.
                if (availableIn > 0) {
                    error = u"data after the end of the coded stream"_s;
                    return false;
                }
                return true;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                return true;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // Leaves only the switch; the loop then offers an empty output block again.
                break;
            }
        }
    }
};

ContentDecoder::ContentDecoder(std::unique_ptr<State> state) : m_state(std::move(state))
{
}

ContentDecoder::~ContentDecoder() = default;

QByteArray ContentDecoder::normalised(const QByteArray &coding)
{
    const QByteArray value = coding.trimmed().toLower();
    // Maps "identity" to empty, so callers have one value to test for no coding.
    return value == "identity" ? QByteArray() : value;
}

bool ContentDecoder::canDecode(const QByteArray &coding)
{
    // Compares exactly, so the name has to go through normalised() first. A list such as "gzip,
    // br" is not accepted.
    return coding == "gzip" || coding == "x-gzip" || coding == "deflate" || coding == "br";
}

std::unique_ptr<ContentDecoder> ContentDecoder::create(const QByteArray &coding)
{
    if (!canDecode(coding))
        return nullptr;
    auto state = std::make_unique<State>();
    if (coding == "br") {
        state->coding = Coding::Brotli;
        state->brotli = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        if (!state->brotli)
            return nullptr;
    } else if (coding == "deflate") {
        // zlib is not started yet, because feedDeflate() must see the first two bytes to choose
        // the framing.
        state->coding = Coding::Deflate;
    } else {
        state->coding = Coding::Gzip;
        // Adding 16 to the window size of 15 makes zlib expect a gzip header and trailer.
        if (!state->startZlib(15 + 16))
            return nullptr;
    }
    return std::unique_ptr<ContentDecoder>(new ContentDecoder(std::move(state)));
}

bool ContentDecoder::feed(const char *data, qsizetype length, const Sink &sink)
{
    // An error is final: the decoder's state is not usable after a damaged stream.
    if (!m_state->error.isEmpty())
        return false;
    if (length == 0)
        return true;
    switch (m_state->coding) {
    case Coding::Gzip:
        return m_state->inflateSome(data, length, sink);
    case Coding::Deflate:
        return m_state->feedDeflate(data, length, sink);
    case Coding::Brotli:
        return m_state->feedBrotli(data, length, sink);
    }
    return false;
}

bool ContentDecoder::finished() const
{
    // Goes back to false when another gzip member begins, so the answer counts only after the
    // whole body has been fed.
    return m_state->ended;
}

QString ContentDecoder::error() const
{
    return m_state->error;
}
