/*
 * Reads the display modes of one RandR output over a short-lived X connection of its own. Custom
 * deleters tie each Xlib and RandR allocation to a unique_ptr, so every early exit frees what was
 * taken. MainOutput chooses the output and X11MainDisplayModes turns its mode ids into sizes, with
 * the error handler swapped for the whole query.
 */
#include "DisplayModes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace Platform {

namespace {

// Xlib's default error handler ends the process; a query of modes must not.
int IgnoreXError(Display*, XErrorEvent*)
{
    // Returning 0 drops the error; the calls below check their results for null instead.
    return 0;
}

struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ResourcesFreer
{
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputInfoFreer
{
    void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
using OutputInfoPtr = std::unique_ptr<XRROutputInfo, OutputInfoFreer>;

OutputInfoPtr MainOutput(Display* display, Window root, XRRScreenResources* resources, bool hasPrimary)
{
    if (hasPrimary) {
        if (const RROutput primary = XRRGetOutputPrimary(display, root)) {
            OutputInfoPtr info(XRRGetOutputInfo(display, resources, primary));
            if (info && info->connection == RR_Connected && info->nmode > 0)
                return info;
        }
    }
    OutputInfoPtr fallback;
    for (int i = 0; i < resources->noutput; ++i) {
        OutputInfoPtr info(XRRGetOutputInfo(display, resources, resources->outputs[i]));
        if (!info || info->connection != RR_Connected || info->nmode <= 0)
            continue;
        // A connected output driven by a CRTC is showing a picture and wins at once; the first
        // connected output without one is kept only as a fallback.
        if (info->crtc)
            return info;
        if (!fallback)
            fallback = std::move(info);
    }
    return fallback;
}

} // namespace

QVector<QSize> X11MainDisplayModes()
{
    QVector<QSize> modes;
    const auto previousHandler = XSetErrorHandler(IgnoreXError);
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Outputs and their mode lists need RandR 1.2; with 1.1 or no extension the result stays
    // empty.
    if (display && XRRQueryExtension(display.get(), &eventBase, &errorBase) &&
        XRRQueryVersion(display.get(), &major, &minor) && (major > 1 || (major == 1 && minor >= 2))) {
        const bool atLeast13 = major > 1 || minor >= 3;
        const Window root = DefaultRootWindow(display.get());
        // The current resources are what the server already knows; asking it
        // to probe the outputs again can take a noticeable time.
        std::unique_ptr<XRRScreenResources, ResourcesFreer> resources(
            atLeast13 ? XRRGetScreenResourcesCurrent(display.get(), root)
                      : XRRGetScreenResources(display.get(), root));
        if (resources) {
            if (const OutputInfoPtr output = MainOutput(display.get(), root, resources.get(), atLeast13)) {
                // An output lists mode ids only; each is looked up in the screen's mode table for
                // its size, in the output's own order, so two ids of one size (such as two refresh
                // rates) give two equal entries.
                for (int i = 0; i < output->nmode; ++i) {
                    for (int m = 0; m < resources->nmode; ++m) {
                        const XRRModeInfo& mode = resources->modes[m];
                        if (mode.id == output->modes[i]) {
                            modes.append(QSize(int(mode.width), int(mode.height)));
                            break;
                        }
                    }
                }
            }
        }
    }
    // The connection closes while errors are still ignored, so a failure during the close cannot
    // end the process.
    display.reset();
    XSetErrorHandler(previousHandler);
    return modes;
}

} // namespace Platform
