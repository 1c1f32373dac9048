#pragma once

#include "kit/widgets/acrylic_menu.h"

#include <QKeySequence>

#include <functional>

class QLineEdit;
class QTextEdit;

// The context menu of a text box in Chinese, in the Fluent menu look: undo, redo,
// cut, copy, paste, delete and select all, each enabled as the box allows.
class TextEditMenu : public AcrylicMenu
{
    Q_OBJECT

public:
    explicit TextEditMenu(QLineEdit *edit);
    explicit TextEditMenu(QTextEdit *edit);

    // From now on every text box of the application (also those Qt makes itself, such as a
    // table's cell editor) opens this menu instead of Qt's own. Once is enough.
    static void installOnApplication();

private:
    void addEditAction(const QString &text, const QKeySequence &keys, bool enabled, std::function<void()> run);
};
