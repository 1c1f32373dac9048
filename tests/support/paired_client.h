#pragma once

// A WebSocket client that pairs with the program's extension server as the extension does: the
// extension's Origin, a hello with a fresh challenge, the program's proof checked, its own given.
#include "core/browser/pairing_secret.h"
#include "core/settings/config.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <memory>

struct PairedClient
{
    static QString extensionOrigin() { return QStringLiteral("chrome-extension://") + EXTENSION_ID; }

    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>(extensionOrigin());
    // What the program sent after pairing: its version message first.
    std::unique_ptr<QSignalSpy> messages = std::make_unique<QSignalSpy>(socket.get(), &QWebSocket::textMessageReceived);
    // Whether the program proved the secret.
    bool serverProofHeld = false;
};

inline QString pairingHello(const QByteArray &challenge)
{
    return QStringLiteral("{\"type\":\"hello\",\"challenge\":\"") + QString::fromLatin1(challenge.toBase64())
           + QStringLiteral("\"}");
}

// Opens url and pairs with secret; null when the program did not let the client in.
inline std::unique_ptr<PairedClient> connectPairedClient(const QUrl &url, const QByteArray &secret)
{
    auto client = std::make_unique<PairedClient>();
    {
        // Connected, or refused at once when nothing listens yet.
        QEventLoop loop;
        QObject::connect(client->socket.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(client->socket.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        client->socket->open(url);
        loop.exec();
    }
    if (client->socket->state() != QAbstractSocket::ConnectedState)
        return nullptr;
    const QByteArray challenge = PairingSecret::randomBytes(PairingSecret::challengeSize);
    client->socket->sendTextMessage(pairingHello(challenge));
    if (client->messages->isEmpty() && !client->messages->wait(10000))
        return nullptr;
    const QJsonObject answer =
        QJsonDocument::fromJson(client->messages->takeFirst().first().toString().toUtf8()).object();
    if (answer.value(QStringLiteral("type")) != QStringLiteral("challenge"))
        return nullptr;
    const QByteArray serverChallenge = QByteArray::fromBase64(
        answer.value(QStringLiteral("challenge")).toString().toLatin1());
    client->serverProofHeld =
        PairingSecret::sameProof(QByteArray::fromBase64(answer.value(QStringLiteral("proof")).toString().toLatin1()),
                                 PairingSecret::proof(secret, PairingSecret::serverLabel, serverChallenge, challenge));
    const QByteArray proof = PairingSecret::proof(secret, PairingSecret::extensionLabel, challenge, serverChallenge);
    client->socket->sendTextMessage(QStringLiteral("{\"type\":\"proof\",\"proof\":\"")
                                    + QString::fromLatin1(proof.toBase64()) + QStringLiteral("\"}"));
    if (client->messages->isEmpty() && !client->messages->wait(10000))
        return nullptr;
    return client;
}

// The program in programFolder paired with, once it has made its secret and listens; null while not.
inline std::unique_ptr<PairedClient> pairWithProgram(const QString &programFolder,
                                                     const QUrl &url = QUrl(QStringLiteral("ws://127.0.0.1:14370")))
{
    const std::optional<QByteArray> secret = PairingSecret::load(programFolder);
    return secret ? connectPairedClient(url, *secret) : nullptr;
}
