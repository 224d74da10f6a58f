/*
 * A login dialog whose Log In button runs checkPasswd. That method copies the typed name and
 * password into fixed byte buffers, asks getLock for a level and stores it in USER_LEVEL. The
 * entry is accepted only when the name matches the level returned: then the level name is shown,
 * userLevelChanged is emitted and the dialog closes. Otherwise the field to retype is brought
 * forward, with a warning for every name except "cruise". Each showing pulls a minimized dialog
 * back and gives the name field the focus.
 */
#include "DialogLogin.h"

#include <QLineEdit>

#include <cstring>

#include "FormTeardown.h"
#include "Globals.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "QsLog.h"
#include "VornLibrary.h"
#include "ui_dialoglogin.h"

DialogLogin::DialogLogin(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::DialogLogin)
    , m_mainWindow(parent)
{
    ui->setupUi(this);
    connect(ui->logIn, &QPushButton::released, this, &DialogLogin::checkPasswd);
}

DialogLogin::~DialogLogin()
{
    // Handlers are cut before the form goes, so a field emitting during child teardown cannot run
    // a slot of this dialog on a deleted form.
    FormTeardown::deleteForm(this, ui);
}

void DialogLogin::initConnections()
{
    // qobject_cast gives null when the parent is not a MainWindow; nothing is connected then.
    if (auto* window = qobject_cast<MainWindow*>(m_mainWindow))
        window->connectLoginSignals();
}

void DialogLogin::clearFields()
{
    ui->usernameLineEdit->setText(QString());
    ui->passwordLineEdit->setText(QString());
}

void DialogLogin::setVisible(bool visible)
{
    // Before showing: a dialog being shown hands a focus-in to its focus widget,
    // and a line edit left with the focus would draw a cursor of its own.
    if (visible)
        ui->usernameLineEdit->setFocus(Qt::OtherFocusReason);
    QDialog::setVisible(visible);
    if (!visible)
        return;
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    ui->usernameLineEdit->setFocus(Qt::OtherFocusReason);
}

void DialogLogin::correct(QLineEdit* field)
{
    // Selecting the whole text lets the next keystrokes replace the rejected entry.
    raise();
    activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void DialogLogin::updateLevel()
{
    ui->currentLevel->setText(levelName(USER_LEVEL));
    emit userLevelChanged(USER_LEVEL);
}

// Any other value, such as a negative failure from the library, gives an empty name; callers fall
// back to the number.
QString DialogLogin::levelName(int level)
{
    switch (level) {
    case USER_LEVEL_CRUISE:
        return QStringLiteral("cruise");
    case USER_LEVEL_USER:
        return QStringLiteral("user");
    case USER_LEVEL_ADMIN:
        return QStringLiteral("admin");
    default:
        return QString();
    }
}

void DialogLogin::fillCredential(const QString& text, char (&buffer)[CREDENTIAL_BYTES])
{
    // Zeroed first so every byte after the copied text is zero. qstrncpy writes at most
    // CREDENTIAL_BYTES-1 characters plus a terminator, so a longer entry is cut short.
    std::memset(buffer, 0, sizeof buffer);
    qstrncpy(buffer, text.toLatin1().constData(), sizeof buffer);
}

void DialogLogin::checkPasswd()
{
    char user[CREDENTIAL_BYTES];
    char password[CREDENTIAL_BYTES];
    fillCredential(ui->usernameLineEdit->text(), user);
    fillCredential(ui->passwordLineEdit->text(), password);
    const int level = getLock(user, password);
    // Nothing of the password outlives this call.
    std::memset(password, 0, sizeof password);

    QLOG_INFO() << "login level changed:" << level;

    // Stored whatever the name; the next heartbeat tick replaces it anyway.
    USER_LEVEL = level;

    // Each known name accepts only its own level: "user" with getLock returning the admin level is
    // refused as a wrong password.
    const QString name = ui->usernameLineEdit->text();
    if (name == QLatin1String("cruise")) {
        if (USER_LEVEL == USER_LEVEL_CRUISE) {
            updateLevel();
            close();
        } else {
            correct(ui->passwordLineEdit);
        }
    } else if (name == QLatin1String("admin")) {
        if (USER_LEVEL == USER_LEVEL_ADMIN) {
            updateLevel();
            close();
        } else {
            Prompts::warning(nullptr, tr("Wrong password"), tr("Password entered does not match.\n\n"));
            correct(ui->passwordLineEdit);
        }
    } else if (name == QLatin1String("user")) {
        if (USER_LEVEL == USER_LEVEL_USER) {
            updateLevel();
            close();
        } else {
            Prompts::warning(nullptr, tr("Wrong password"), tr("Password entered does not match.\n\n"));
            correct(ui->passwordLineEdit);
        }
    } else {
        Prompts::warning(nullptr, tr("Wrong username"), tr("Username entered does not match.\n\n"));
        correct(ui->usernameLineEdit);
    }
}
