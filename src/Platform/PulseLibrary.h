#pragma once

#include <QString>

#include <pulse/glib-mainloop.h>
#include <pulse/pulseaudio.h>

// The sound server's client library (libpulse.so.0 with libpulse-mainloop-glib.so.0), loaded the
// first time something asks the sound server, so that it and the codecs it brings are mapped
// after the first window rather than before `main`. Each field is the function named `pa_<field>`;
// all are there or none (`error` then says what is missing, and nothing may be called).
// Safe to call from any thread; the library is loaded once and never unloaded.
struct PulseLibrary
{
    decltype(&::pa_context_connect) context_connect = nullptr;
    decltype(&::pa_context_disconnect) context_disconnect = nullptr;
    decltype(&::pa_context_errno) context_errno = nullptr;
    decltype(&::pa_context_get_server_info) context_get_server_info = nullptr;
    decltype(&::pa_context_get_sink_info_list) context_get_sink_info_list = nullptr;
    decltype(&::pa_context_get_sink_input_info_list) context_get_sink_input_info_list = nullptr;
    decltype(&::pa_context_get_source_info_list) context_get_source_info_list = nullptr;
    decltype(&::pa_context_get_source_output_info_list) context_get_source_output_info_list = nullptr;
    decltype(&::pa_context_get_state) context_get_state = nullptr;
    decltype(&::pa_context_move_sink_input_by_name) context_move_sink_input_by_name = nullptr;
    decltype(&::pa_context_move_source_output_by_name) context_move_source_output_by_name = nullptr;
    decltype(&::pa_context_new) context_new = nullptr;
    decltype(&::pa_context_new_with_proplist) context_new_with_proplist = nullptr;
    decltype(&::pa_context_rttime_new) context_rttime_new = nullptr;
    decltype(&::pa_context_set_default_sink) context_set_default_sink = nullptr;
    decltype(&::pa_context_set_default_source) context_set_default_source = nullptr;
    decltype(&::pa_context_set_state_callback) context_set_state_callback = nullptr;
    decltype(&::pa_context_set_subscribe_callback) context_set_subscribe_callback = nullptr;
    decltype(&::pa_context_subscribe) context_subscribe = nullptr;
    decltype(&::pa_context_unref) context_unref = nullptr;
    decltype(&::pa_mainloop_free) mainloop_free = nullptr;
    decltype(&::pa_mainloop_get_api) mainloop_get_api = nullptr;
    decltype(&::pa_mainloop_iterate) mainloop_iterate = nullptr;
    decltype(&::pa_mainloop_new) mainloop_new = nullptr;
    decltype(&::pa_operation_unref) operation_unref = nullptr;
    decltype(&::pa_proplist_free) proplist_free = nullptr;
    decltype(&::pa_proplist_gets) proplist_gets = nullptr;
    decltype(&::pa_proplist_new) proplist_new = nullptr;
    decltype(&::pa_proplist_sets) proplist_sets = nullptr;
    decltype(&::pa_rtclock_now) rtclock_now = nullptr;
    decltype(&::pa_strerror) strerror = nullptr;
    decltype(&::pa_threaded_mainloop_free) threaded_mainloop_free = nullptr;
    decltype(&::pa_threaded_mainloop_get_api) threaded_mainloop_get_api = nullptr;
    decltype(&::pa_threaded_mainloop_new) threaded_mainloop_new = nullptr;
    decltype(&::pa_threaded_mainloop_start) threaded_mainloop_start = nullptr;
    decltype(&::pa_threaded_mainloop_stop) threaded_mainloop_stop = nullptr;
    // From libpulse-mainloop-glib: the sound server's events on the GLib loop Qt runs.
    decltype(&::pa_glib_mainloop_free) glib_mainloop_free = nullptr;
    decltype(&::pa_glib_mainloop_get_api) glib_mainloop_get_api = nullptr;
    decltype(&::pa_glib_mainloop_new) glib_mainloop_new = nullptr;
    QString error; // empty when every function is there

    bool loaded() const { return error.isEmpty(); }
};

// The library's functions, loaded on the first call.
const PulseLibrary &pa();
