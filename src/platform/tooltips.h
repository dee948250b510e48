// Tooltips of the web views. GTK shows the engine's tooltip text until the pointer moves on, so a tooltip
// outlived the click or key that changed the page under it, and stayed over a dialog that opened there.
// These hide it on a press, a key or a scroll in the view and when its window loses the focus, as a
// browser does; the engine shows a tooltip again once the element under the pointer has another title.
#pragma once

#include <gtk/gtk.h>

namespace trevanto::platform {

// Gives every tooltip of the process an opaque look of the page's colours. The default theme's tooltip is
// translucent black, which a display without a compositing manager shows as a solid black box.
void style_tooltips();

// Hides the tooltip of `web_view` on each press, key and scroll in it.
void hide_tooltip_on_input(GtkWidget* web_view);

// Hides the tooltips of the web views inside `window` when it loses the focus.
void hide_tooltips_on_focus_out(GtkWindow* window);

}  // namespace trevanto::platform
