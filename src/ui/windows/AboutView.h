#pragma once

#include "ui/windows/Surface.h"

class Badge;
class KitButton;
class QLabel;
class QScrollArea;

// The about window's content: icon, name, version with its beta badge, the
// maker, and the credits of what the application uses with their licences.
class AboutView : public Surface
{
    Q_OBJECT
public:
    explicit AboutView(QWidget *parent = nullptr);

    // The application's version, "0.2" when the process declares none.
    static QString version();

    Badge *betaBadge() const { return m_badge; }
    QLabel *versionLabel() const { return m_version; }
    KitButton *licencesButton() const { return m_licences; }
    QScrollArea *creditsArea() const { return m_credits; }

    // Opens the licence texts' folder, or says where it lies when no file
    // manager can show it.
    void showLicences();

private:
    QWidget *creditsList();

    Badge *m_badge = nullptr;
    QLabel *m_version = nullptr;
    KitButton *m_licences = nullptr;
    QScrollArea *m_credits = nullptr;
};
