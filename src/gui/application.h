#pragma once

#include <QApplication>

// The application object. With the error handler installed, an exception that
// escapes an event handler is logged as an unhandled error and the event loop
// goes on; a fatal signal is logged the same way before the process dies.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    static void installErrorHandler();
    static bool errorHandlerInstalled();

    // Logs the unhandled-error line for the exception being handled now.
    static void logCurrentException();
};
