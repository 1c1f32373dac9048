#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The secret the program shares with its browser extension, and the proofs both sides give of
// it. Kept in one file of the program folder, readable by the user only; it never reaches the log.
// The extension gets it as a pairing code, from the native-messaging host or typed by the user.
class PairingSecret
{
public:
    static constexpr qsizetype size = 32;
    // Each side's random challenge in the handshake.
    static constexpr qsizetype challengeSize = 32;

    static QString fileName();

    // The folder's secret; made, and written readable by the user only, when there is none or it
    // is damaged. No value, with error set, when it cannot be read or written.
    static std::optional<QByteArray> loadOrCreate(const QString &folder, QString *error = nullptr);
    // The folder's secret, never made: for the native-messaging host.
    static std::optional<QByteArray> load(const QString &folder);

    // Base32 in groups of four, e.g. "ABCD-EFGH-…": what the settings page shows and the popup takes.
    static QString pairingCode(const QByteArray &secret);
    // Blanks, dashes and letter case do not matter; anything else that is not the code gives no value.
    static std::optional<QByteArray> fromPairingCode(const QString &code);

    // HMAC-SHA-256 under the secret of label, then the prover's own challenge, then the other's.
    // Each direction has its own label, so that one side's proof is never the other's.
    static QByteArray proof(const QByteArray &secret, QByteArrayView label, const QByteArray &ownChallenge,
                            const QByteArray &otherChallenge);
    static constexpr QByteArrayView serverLabel = "orbalin pairing: program";
    static constexpr QByteArrayView extensionLabel = "orbalin pairing: extension";

    // Equality in a time that does not depend on where the two differ.
    static bool sameProof(const QByteArray &a, const QByteArray &b);

    static QByteArray randomBytes(qsizetype count);
};
