#pragma once

#include <QString>
#include <QThread>

#include <functional>

// Computes the MD5 digest of one file beside the GUI.
class FileMd5Thread : public QThread
{
    Q_OBJECT

public:
    explicit FileMd5Thread(const QString &fileResolvedPath, QObject *parent = nullptr);
    ~FileMd5Thread() override;

    // 32 lower-case hexadecimal digits, or an empty text when the file cannot be read
    // (error then says why) or the check was interrupted.
    static QString fileMD5(const QString &path, QString *error = nullptr,
                           const std::function<bool()> &interrupted = {});

    QString fileResolvedPath;

Q_SIGNALS:
    void returnMD5(const QString &md5);
    // The file could not be read; no digest follows.
    void gotWrong(const QString &error);

protected:
    void run() override;
};
