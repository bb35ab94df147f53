// The working-directory panel: fixes the folder the open dialogs start in
// for the rest of the session, or goes back to following the files opened.
#include "panels/userWidgets.h"

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ScreenPlacement.h"

namespace {
// Shown when no folder is fixed. The flag workingDirectoryFixed, not this text, tells the two
// modes apart.
const char* const kVariableMode = "VariableDirectoryMode";

// The test for an empty path is needed because QDir takes an empty path as the current directory,
// which exists. A cancelled folder dialog would otherwise count as a choice.
bool IsExistingFolder(const QString& path)
{
    return !path.isEmpty() && QDir(path).exists();
}
}  // namespace

// Builds the panel and shows the setting in force. It works without a PanelSession, as no image is
// changed here.
void userWidgets::CreateGUI_WorkingDirectory()
{
    setFixedSize(450, 205);
    ScreenPlacement_Move(this, QPoint(150, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));
    setWindowTitle(QStringLiteral("Working Directory"));

    // The boxes are made without a parent; the layouts set on this window further down take them
    // over, and they are deleted with it.
    auto* textBox = new QGroupBox;
    textBox->setFixedSize(350, 110);
    textBox->setStyleSheet(QStringLiteral("background-color: rgb(230, 240, 230);"));
    auto* label = new QLabel(QStringLiteral("Directory used to Open File(s)\n\n\nDefine a working directory during the "
                                            "session   ---->\n\nVariable  =  normal mode  ---->"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMaximumWidth(320);
    auto* textLayout = new QVBoxLayout(textBox);
    textLayout->addWidget(label);

    auto* buttonBox = new QGroupBox;
    buttonBox->setMaximumWidth(90);
    buttonBox->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    auto* ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    auto* select = new StandardButton(QStringLiteral("Select"), 55, 20);
    auto* variable = new StandardButton(QStringLiteral("Variable"), 55, 20);
    auto* buttonLayout = new QVBoxLayout(buttonBox);
    buttonLayout->addWidget(ok);
    buttonLayout->addWidget(select);
    buttonLayout->addWidget(variable);

    auto* settingBox = new QGroupBox(QStringLiteral(" Current setting "));
    settingBox->setFixedSize(428, 70);
    settingBox->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    workingDirectoryText = new QTextEdit;
    workingDirectoryText->setFixedSize(408, 40);
    // Read-only because the text is also the panel's store: WorkingDirectory_Ok copies it to
    // lastDirectory, so free typing could put any text there.
    workingDirectoryText->setReadOnly(true);
    workingDirectoryText->setStyleSheet(QStringLiteral("color: blue; background-color: white"));
    auto* settingLayout = new QVBoxLayout(settingBox);
    settingLayout->addWidget(workingDirectoryText);

    auto* top = new QHBoxLayout;
    top->addWidget(textBox);
    top->addWidget(buttonBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(settingBox);

    mainWindow->MenuBar_EnableContextualActionAll(false);
    // Everything is turned off first, so just these four entries remain usable.
    for (int action : {12, 10, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);

    // The folder is tested again because it may have been removed or unmounted since it was
    // chosen.
    if (mainWindow->workingDirectoryFixed && IsExistingFolder(mainWindow->lastDirectory)) {
        workingDirectoryText->setPlainText(mainWindow->lastDirectory);
    } else {
        // Falls back to the images' folder as soon as the panel opens, without waiting for Ok, and
        // clears the flag so that it agrees with the text shown.
        mainWindow->lastDirectory = mainWindow->imagesDirectory;
        mainWindow->workingDirectoryFixed = false;
        workingDirectoryText->setPlainText(QLatin1String(kVariableMode));
    }

    connect(ok, &QPushButton::clicked, this, &userWidgets::WorkingDirectory_Ok);
    connect(select, &QPushButton::clicked, this, &userWidgets::WorkingDirectory_Load);
    connect(variable, &QPushButton::clicked, this, &userWidgets::WorkingDirectory_UnLoad);
}

void userWidgets::WorkingDirectory_Load()
{
    // The dialog gives an empty string when the user cancels; the test below then leaves the
    // setting as it was.
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select your default Working Directory"), mainWindow->DialogStartFolder(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!IsExistingFolder(folder))
        return;
    // Flag and text change together, here and in WorkingDirectory_UnLoad, because
    // WorkingDirectory_Ok reads both. lastDirectory itself is written there, not here.
    mainWindow->workingDirectoryFixed = true;
    workingDirectoryText->setPlainText(folder);
}

void userWidgets::WorkingDirectory_UnLoad()
{
    workingDirectoryText->setPlainText(QLatin1String(kVariableMode));
    mainWindow->workingDirectoryFixed = false;
}

void userWidgets::WorkingDirectory_Ok()
{
    mainWindow->TextDisplayClear();
    // Takes over whatever the box shows, which is either the chosen folder or the text for
    // variable mode; the flag below decides which message fits.
    mainWindow->lastDirectory = workingDirectoryText->toPlainText();
    if (mainWindow->workingDirectoryFixed)
        TextDisplay_MainWindow(QStringLiteral("\nOK ---> Your Working directory is :\n%1").arg(mainWindow->lastDirectory));
    else
        TextDisplay_MainWindow(QStringLiteral("\nOK  --> Variable Directory mode = usual mode !"));
    close();
}
