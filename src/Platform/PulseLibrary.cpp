#include "Platform/PulseLibrary.h"

#include "Platform/LibraryFunctions.h"

namespace {

PulseLibrary load()
{
    PulseLibrary core = LibraryFunctions::load<PulseLibrary>(QStringLiteral("pulse"), 0,
        [](LibraryFunctions &library, PulseLibrary &functions) {
            library.resolve("pa_context_connect", functions.context_connect);
            library.resolve("pa_context_disconnect", functions.context_disconnect);
            library.resolve("pa_context_errno", functions.context_errno);
            library.resolve("pa_context_get_server_info", functions.context_get_server_info);
            library.resolve("pa_context_get_sink_info_list", functions.context_get_sink_info_list);
            library.resolve("pa_context_get_sink_input_info_list", functions.context_get_sink_input_info_list);
            library.resolve("pa_context_get_source_info_list", functions.context_get_source_info_list);
            library.resolve("pa_context_get_source_output_info_list", functions.context_get_source_output_info_list);
            library.resolve("pa_context_get_state", functions.context_get_state);
            library.resolve("pa_context_move_sink_input_by_name", functions.context_move_sink_input_by_name);
            library.resolve("pa_context_move_source_output_by_name", functions.context_move_source_output_by_name);
            library.resolve("pa_context_new", functions.context_new);
            library.resolve("pa_context_new_with_proplist", functions.context_new_with_proplist);
            library.resolve("pa_context_rttime_new", functions.context_rttime_new);
            library.resolve("pa_context_set_default_sink", functions.context_set_default_sink);
            library.resolve("pa_context_set_default_source", functions.context_set_default_source);
            library.resolve("pa_context_set_state_callback", functions.context_set_state_callback);
            library.resolve("pa_context_set_subscribe_callback", functions.context_set_subscribe_callback);
            library.resolve("pa_context_subscribe", functions.context_subscribe);
            library.resolve("pa_context_unref", functions.context_unref);
            library.resolve("pa_mainloop_free", functions.mainloop_free);
            library.resolve("pa_mainloop_get_api", functions.mainloop_get_api);
            library.resolve("pa_mainloop_iterate", functions.mainloop_iterate);
            library.resolve("pa_mainloop_new", functions.mainloop_new);
            library.resolve("pa_operation_unref", functions.operation_unref);
            library.resolve("pa_proplist_free", functions.proplist_free);
            library.resolve("pa_proplist_gets", functions.proplist_gets);
            library.resolve("pa_proplist_new", functions.proplist_new);
            library.resolve("pa_proplist_sets", functions.proplist_sets);
            library.resolve("pa_rtclock_now", functions.rtclock_now);
            library.resolve("pa_strerror", functions.strerror);
            library.resolve("pa_threaded_mainloop_free", functions.threaded_mainloop_free);
            library.resolve("pa_threaded_mainloop_get_api", functions.threaded_mainloop_get_api);
            library.resolve("pa_threaded_mainloop_new", functions.threaded_mainloop_new);
            library.resolve("pa_threaded_mainloop_start", functions.threaded_mainloop_start);
            library.resolve("pa_threaded_mainloop_stop", functions.threaded_mainloop_stop);
        });
    if (!core.loaded())
        return core;
    // The GLib loop's library needs libpulse itself, so it is loaded second.
    const PulseLibrary glib = LibraryFunctions::load<PulseLibrary>(QStringLiteral("pulse-mainloop-glib"), 0,
        [](LibraryFunctions &library, PulseLibrary &functions) {
            library.resolve("pa_glib_mainloop_free", functions.glib_mainloop_free);
            library.resolve("pa_glib_mainloop_get_api", functions.glib_mainloop_get_api);
            library.resolve("pa_glib_mainloop_new", functions.glib_mainloop_new);
        });
    if (!glib.loaded()) {
        PulseLibrary missing;
        missing.error = glib.error;
        return missing;
    }
    core.glib_mainloop_free = glib.glib_mainloop_free;
    core.glib_mainloop_get_api = glib.glib_mainloop_get_api;
    core.glib_mainloop_new = glib.glib_mainloop_new;
    return core;
}

}

const PulseLibrary &pa()
{
    static const PulseLibrary library = load();
    return library;
}
