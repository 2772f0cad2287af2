-- Builds a session that plays the plug-in named by KESTREL_PLUGIN: an
-- instrument is fed the test phrase on a MIDI track, an effect the test sine
-- on an audio track. Writes the session to KESTREL_SESSION_DIR.
local plugin_name = os.getenv ("KESTREL_PLUGIN")
local dir = os.getenv ("KESTREL_SESSION_DIR")
local is_synth = os.getenv ("KESTREL_INSTRUMENT") == "1"
local seconds = tonumber (os.getenv ("KESTREL_SECONDS") or "4")
local rate = 48000

AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (dir, "render", rate)
assert (s, "cannot create the session")

local info = nil
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.type == ARDOUR.PluginType.LXVST and p.name == plugin_name then info = p end
end
assert (info, "the plug-in '" .. plugin_name .. "' was not found")
print ("found", info.name, info.unique_id)

local track
if is_synth then
	local tl = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		false, ARDOUR.PluginInfo (), nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	track = tl:front ()
else
	local tl = s:new_audio_track (2, 2, nil, 1, "Effect", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	track = tl:front ()
end
assert (track, "no track")

local source = ARDOUR.LuaAPI.new_luaproc (s, is_synth and "Kestrel Test Phrase" or "Kestrel Test Sine")
assert (not source:isnil (), "the test source script is missing")
assert (track:add_processor_by_index (source, 0, nil, true) == 0, "cannot add the source")
local plug = ARDOUR.LuaAPI.new_plugin (s, info.unique_id, ARDOUR.PluginType.LXVST, "")
assert (not plug:isnil (), "cannot instantiate the plug-in")
assert (track:add_processor_by_index (plug, 1, nil, true) == 0, "cannot add the plug-in")
print ("parameters", plug:to_insert ():plugin (0):parameter_count ())

-- The track reaches the master bus asynchronously.
ARDOUR.LuaAPI.usleep (1000000)
s:save_state ("", false, false, false, false, false)
print ("saved")
