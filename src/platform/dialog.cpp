// dialog.cpp -- the launcher dialog's window with GTK 3, laid out in the dialog template's units
#include "platform/dialog.h"

#include "core/screen.h"

#include <gtk/gtk.h>

// Dialog units to pixels for an 8-point sans font: 4 units are 6 pixels across, 8 units are 13 pixels down.
static int dlu_x(int units) { return units * 6 / 4; }
// Both conversions round down: 11 units become 143 / 8 = 17 pixels, 37 become 481 / 8 = 60.
static int dlu_y(int units) { return units * 13 / 8; }

// The provider is installed for the whole screen, so each rule is tied to the class that build
// gives the window; the message box does not carry it. The zeroed minimum sizes matter because
// place can only ask for a least size: a theme's larger minimum would push a control out of its
// template box.
static const char launcher_css[] =
    ".tesk-launcher, .tesk-launcher * { font-family: Sans; font-size: 8pt; }"
    ".tesk-launcher button { min-height: 0; min-width: 0; padding: 0 2px; border-radius: 0;"
    "  background-image: none; box-shadow: none; }"
    ".tesk-launcher checkbutton { min-height: 0; padding: 0; }"
    ".tesk-launcher check { min-width: 11px; min-height: 11px; margin: 0 3px 0 0; }"
    ".tesk-launcher row { min-height: 0; padding: 0 2px; }"
    ".tesk-launcher frame > border { border-radius: 0; }";

// State behind every handler of the dialog, passed to them as their data pointer. It lives on
// platform_run_dialog's stack, which is enough because the window and the timer are gone before
// that returns.
struct dialog_window {
    GtkWidget* window;
    GtkWidget* exit_button;
    GtkWidget* mode_list;
    GtkWidget* aspect_list;
    GtkWidget* checks[3];   // fullscreen, loop, anti-alias
    // Refers to the caller's pixels without owning them; null when there is no picture.
    GdkPixbuf* picture;
    bool (*cancelled)();
    // Its outcome also tells whether the dialog is still open: DIALOG_NOT_SHOWN until finish sets
    // it.
    dialog_answer answer;
};

// The first outcome wins. A click and the timer can both come in before gtk_main returns, and the
// later one must neither change the answer nor quit a second time.
static void finish(dialog_window* d, dialog_outcome outcome) {
    if (d->answer.outcome != DIALOG_NOT_SHOWN)
        return;
    d->answer.outcome = outcome;
    gtk_main_quit();
}

// A signal cannot end gtk_main by itself: its handler only records it, so the loop looks every 50 ms.
static gboolean poll_cancelled(gpointer data) {
    dialog_window* d = static_cast<dialog_window*>(data);
    if (d->cancelled && d->cancelled())
        finish(d, DIALOG_EXIT);
    // The timer keeps running even after finish, because platform_run_dialog removes it by its id,
    // which must still exist then.
    return G_SOURCE_CONTINUE;
}

static void on_run_clicked(GtkButton*, gpointer data) { finish(static_cast<dialog_window*>(data), DIALOG_RUN); }
static void on_exit_clicked(GtkButton*, gpointer data) { finish(static_cast<dialog_window*>(data), DIALOG_EXIT); }

// The window manager's close (Alt+F4 included) leaves the dialog open.
static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

// Escape does nothing; Enter is "Run" unless "Exit" has the focus.
static gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer data) {
    // This handler runs before the window passes the key on to the focused control, so returning
    // TRUE keeps the key from that control.
    dialog_window* d = static_cast<dialog_window*>(data);
    switch (event->keyval) {
    case GDK_KEY_Escape:
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        // Passing the key on lets the focused button activate itself, which arrives in
        // on_exit_clicked.
        if (gtk_window_get_focus(GTK_WINDOW(window)) == d->exit_button)
            return FALSE;
        finish(d, DIALOG_RUN);
        return TRUE;
    default:
        // Tab, arrows and space go on to GTK's own handling.
        return FALSE;
    }
}

// Without a picture the area stays blank but keeps its place in the layout.
static gboolean on_draw_picture(GtkWidget*, cairo_t* cr, gpointer data) {
    dialog_window* d = static_cast<dialog_window*>(data);
    if (d->picture) {
        gdk_cairo_set_source_pixbuf(cr, d->picture, 0, 0);
        cairo_paint(cr);
    }
    return TRUE;
}

// Returns the scrolled frame around the new list, which goes to *list.
static GtkWidget* make_list(const char* const* labels, int count, int selected, bool scroll_bar, GtkWidget** list_out) {
    GtkWidget* list = gtk_list_box_new();
    *list_out = list;
    // Browse: a click or a key moves the selection, but nothing (Ctrl+Space or Ctrl+click) can empty it.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_BROWSE);
    // The list box wraps each label in a row of its own, so row numbers equal label indices, which
    // is what selected_index relies on later.
    for (int i = 0; i < count; i++) {
        GtkWidget* label = gtk_label_new(labels[i]);
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_container_add(GTK_CONTAINER(list), label);
    }
    // Any index out of range, -1 included, leaves the list with no selection; browse mode allows
    // that until the user first picks a row.
    if (selected >= 0 && selected < count)
        gtk_list_box_select_row(GTK_LIST_BOX(list), gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), selected));
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // Without a scroll bar the frame asks for the full height of its rows, so such a list has to
    // be short enough for its box; with one it can stay at the height place gives it.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   scroll_bar ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    // Keeps the scroll bar beside the rows instead of floating over them.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_container_add(GTK_CONTAINER(scroller), list);
    return scroller;
}

// Gives -1 when no row is selected, the same value that dialog_content uses for no selection.
static int selected_index(GtkWidget* list) {
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(list));
    return row ? gtk_list_box_row_get_index(row) : -1;
}

// Position and size are in dialog units. The size is only a minimum to GTK, so a control that
// needs more room grows beyond it.
static void place(GtkWidget* fixed, GtkWidget* child, int x, int y, int width, int height) {
    gtk_widget_set_size_request(child, dlu_x(width), dlu_y(height));
    gtk_fixed_put(GTK_FIXED(fixed), child, dlu_x(x), dlu_y(y));
}

// Creates all controls but shows nothing. GTK must be initialised already, since the style
// provider is attached to the default screen.
static void build(dialog_window* d, const dialog_content& content) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, launcher_css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference by now.
    g_object_unref(css);

    d->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(d->window);
    gtk_window_set_title(window, "qorm - vantrel (TESK)");
    gtk_window_set_deletable(window, FALSE);
    // The controls sit at fixed positions and would not follow a change of size.
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_style_context_add_class(gtk_widget_get_style_context(d->window), "tesk-launcher");
    g_signal_connect(d->window, "delete-event", G_CALLBACK(on_delete), d);
    g_signal_connect(d->window, "key-press-event", G_CALLBACK(on_key), d);

    GtkWidget* fixed = gtk_fixed_new();
    // 216 x 132 units come to 324 x 214 pixels.
    gtk_widget_set_size_request(fixed, dlu_x(216), dlu_y(132));
    gtk_container_add(GTK_CONTAINER(d->window), fixed);

    // The pixbuf wraps the caller's bytes without copying or freeing them, so picture_rgb must
    // stay valid until platform_run_dialog returns. Rows are taken as tightly packed, width x 3
    // bytes each.
    if (content.picture_rgb)
        d->picture = gdk_pixbuf_new_from_data(content.picture_rgb, GDK_COLORSPACE_RGB, FALSE, 8, content.picture_width,
                                              content.picture_height, content.picture_width * 3, nullptr, nullptr);
    GtkWidget* picture = gtk_drawing_area_new();
    // The picture is laid out in pixels, not units. The lists start at unit 64, which is pixel
    // 104, so from its top at 2 it has 102 pixels before it meets them.
    gtk_widget_set_size_request(picture, content.picture_width, content.picture_height);
    g_signal_connect(picture, "draw", G_CALLBACK(on_draw_picture), d);
    gtk_fixed_put(GTK_FIXED(fixed), picture, 2, 2);

    // The frame is only a border around the check boxes: they are placed inside it by their
    // coordinates (units 6 to 134 within 2 to 138) and are not its children.
    place(fixed, gtk_frame_new(nullptr), 2, 99, 136, 31);
    place(fixed, make_list(content.mode_labels, content.mode_count, content.mode_selected, true, &d->mode_list), 2, 64,
          182, 37);
    place(fixed,
          make_list(content.aspect_labels, content.aspect_count, content.aspect_selected, false, &d->aspect_list), 186,
          64, 28, 37);

    // The order is that of dialog_window's checks: the initial states below and the answer in
    // platform_run_dialog use the same indices 0 to 2.
    static const struct {
        const char* text;
        int x, width;
    } check_boxes[3] = {{"Fullscreen", 6, 46}, {"Loop", 56, 32}, {"Anti-alias", 92, 42}};
    const bool checked[3] = {content.fullscreen, content.loop, content.antialias};
    for (int i = 0; i < 3; i++) {
        d->checks[i] = gtk_check_button_new_with_label(check_boxes[i].text);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->checks[i]), checked[i]);
        place(fixed, d->checks[i], check_boxes[i].x, 105, check_boxes[i].width, 11);
    }

    d->exit_button = gtk_button_new_with_label("Exit");
    g_signal_connect(d->exit_button, "clicked", G_CALLBACK(on_exit_clicked), d);
    place(fixed, d->exit_button, 142, 103, 34, 15);
    GtkWidget* run = gtk_button_new_with_label("Run");
    // GTK accepts a widget as the window's default only if it has been marked as able to be one.
    gtk_widget_set_can_default(run, TRUE);
    g_signal_connect(run, "clicked", G_CALLBACK(on_run_clicked), d);
    place(fixed, run, 180, 103, 34, 15);
    gtk_window_set_default(window, run);
    // Focus entering a list selects a row; without a preselected mode the list must stay unselected.
    if (content.mode_selected < 0)
        gtk_widget_grab_focus(run);
}

// Scrolls the preselected mode into view.
static void focus_selected_mode(dialog_window* d) {
    // With no mode selected this does nothing, and the focus stays on "Run", where build put it.
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(d->mode_list));
    if (row)
        gtk_widget_grab_focus(GTK_WIDGET(row));
}

// Runs inside the loop of gtk_dialog_run, which returns as soon as the box gets a response.
static gboolean close_box_on_signal(gpointer box) {
    if (quit_signal != 0)
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
    return G_SOURCE_CONTINUE;
}

// The icon beside the text: the theme's full-colour one where it has it, else its symbolic one.
static GtkWidget* box_icon(bool is_error) {
    // Tried in this order: the symbolic name is used only if the theme lacks the first.
    const char* names[2] = {is_error ? "dialog-error" : "dialog-warning",
                            is_error ? "dialog-error-symbolic" : "dialog-warning-symbolic"};
    GIcon* icon = g_themed_icon_new_from_names(const_cast<char**>(names), 2);
    GtkWidget* image = gtk_image_new_from_gicon(icon, GTK_ICON_SIZE_DIALOG);
    // The image keeps its own reference to the icon.
    g_object_unref(icon);
    // Keeps the icon level with the first line when the text wraps over several.
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    return image;
}

bool platform_toolkit_message_box(const char* caption, const char* text, bool is_error) {
    // Has to come before gtk_init_check, which is where GTK would set the locale.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    GtkWidget* box = gtk_dialog_new_with_buttons(caption, nullptr, GTK_DIALOG_MODAL, "_OK", GTK_RESPONSE_OK, nullptr);
    // The box has no parent window to stay in front of, so it is kept above all others instead.
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_box_pack_start(GTK_BOX(row), box_icon(is_error), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), row, TRUE, TRUE, 0);
    gtk_widget_show_all(box);
    // The OK button has the focus, so Enter closes the box; the text may still be selected and copied.
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK));
    // gtk_dialog_run blocks, so a timer in its loop is what notices a quitting signal.
    const guint poll = g_timeout_add(50, close_box_on_signal, box);
    gtk_dialog_run(GTK_DIALOG(box));
    g_source_remove(poll);
    gtk_widget_destroy(box);
    // No GTK loop runs after this, so the pending events are worked off here for the box to leave
    // the screen.
    while (gtk_events_pending())
        gtk_main_iteration();
    return true;
}

// Builds and shows the window, then blocks in gtk_main until a button, Enter or the timer calls
// finish, and reads the controls into the answer. Without a display it returns at once with
// DIALOG_NOT_SHOWN and the other fields zero, so the outcome has to be looked at first.
dialog_answer platform_run_dialog(const dialog_content& content) {
    dialog_window d{};
    d.answer.outcome = DIALOG_NOT_SHOWN;
    // GTK would otherwise switch the whole process to the user's locale (decimal commas in printf).
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr))
        return d.answer;
    build(&d, content);
    gtk_widget_show_all(d.window);
    focus_selected_mode(&d);
    d.cancelled = content.cancelled;
    const guint poll = g_timeout_add(50, poll_cancelled, &d);
    gtk_main();
    g_source_remove(poll);

    // The controls are read before the window is destroyed, which destroys them too. They are read
    // for "Exit" as well as for "Run".
    d.answer.mode_selected = selected_index(d.mode_list);
    d.answer.aspect_selected = selected_index(d.aspect_list);
    d.answer.fullscreen = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d.checks[0]));
    d.answer.loop = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d.checks[1]));
    d.answer.antialias = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(d.checks[2]));
    gtk_widget_destroy(d.window);
    // Released only after the window, whose draw handler paints from it.
    if (d.picture)
        g_object_unref(d.picture);
    // Let the window vanish before the show's window opens.
    while (gtk_events_pending())
        gtk_main_iteration();
    return d.answer;
}
