#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Undoes a response's content coding (gzip, deflate or br) as the body streams in.
class ContentDecoder final
{
public:
    // Takes each piece of decoded output; false stops the decoding.
    using Sink = std::function<bool(const char *data, qsizetype length)>;

    // The coding as a response names it, lower case and trimmed; empty or "identity" for none.
    static QByteArray normalised(const QByteArray &coding);
    // True when create() can decode the (normalised) coding.
    static bool canDecode(const QByteArray &coding);
    // Null when the coding cannot be decoded.
    static std::unique_ptr<ContentDecoder> create(const QByteArray &coding);
    ~ContentDecoder();
    Q_DISABLE_COPY_MOVE(ContentDecoder)

    // Decodes the next piece of the body. False on a broken stream (error() tells why),
    // or when the sink said stop.
    bool feed(const char *data, qsizetype length, const Sink &sink);
    // The coded stream has ended where its format says it ends.
    bool finished() const;
    QString error() const;

private:
    struct State;
    explicit ContentDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
