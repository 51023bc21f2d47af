#pragma once

#include <QString>

// A private working folder in the system's temporary folder
// ("Palomet-work-XXXXXX"), for files that hold a user's text on their way to
// a program. It goes with its contents when the object goes, when the
// application quits (removeAll(), whatever work is still under way) and, when
// the process was killed, at the next start (removeLeftovers()).
//
// While it lives, the folder is locked (flock on the folder itself); the lock
// goes with the process however it ends, so a folder whose lock can be taken
// belongs to nobody. A folder is never removed while another process, of this
// version or any later one, holds it.
class TempFolder
{
public:
    // `parent`: where the folder is made (the system's temporary folder).
    explicit TempFolder(const QString &parent = {});
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    bool isValid() const { return m_fd >= 0; }
    // Why the folder could not be made, in the interface language.
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;
    // Removes the folder and its contents now (nothing when already gone).
    void remove();

    // Every folder this process still holds, at quit.
    static void removeAll();
    // The folders in `parent` (the system's temporary folder when empty) that
    // no live process holds, left by one that was killed. Returns how many
    // went.
    static int removeLeftovers(const QString &parent = {});
    // What every such folder's name begins with.
    static QString prefix();

private:
    QString m_path;
    QString m_error;
    int m_fd = -1; // the folder, open and locked
};
