#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "platform/Form.h"

class frmReceive;
class frmTransmit;

// The terminal window: a technician talks to one logger in its command language. The
// receive pane sits on top, the send pane below it; each spans the window's width and
// together they fill its height. Its place and size, and the send pane's height, are kept
// in options.ini. While it is open it holds the logger's link; closing it closes the link.
class frmTerminal : public QMdiArea, public platform::Form<frmTerminal> {
    Q_OBJECT
public:
    frmTerminal();
    ~frmTerminal() override;

    // Shows the terminal as its callers do, with its resize handling off meanwhile.
    static frmTerminal& Open();

    bool TerminalArranging = false;  // the window re-tiles its panes
    bool TerminalTilingOff = false;  // the panes leave a gap or overlap: neither re-tiles the other

    QMdiSubWindow* receiveWindow() const { return receiveWindow_; }
    QMdiSubWindow* transmitWindow() const { return transmitWindow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape closes a terminal that holds no logger's link, as its close box does; one that
    // talks to a logger is never closed by a stray key.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void ArrangeReceiveWindow();
    void ArrangeTransmitWindow();
    void ReceiveTiling();
    void TransmitTiling();
    void setPaneHeight(QMdiSubWindow* pane, int height);
    void placePanes(int sendHeight);
    int clientHeight() const { return height(); }
    int clientWidth() const { return width(); }

    QPointer<QMdiSubWindow> receiveWindow_;
    QPointer<QMdiSubWindow> transmitWindow_;
    bool wasMaximised_ = false;
    bool unloaded_ = false;
};
