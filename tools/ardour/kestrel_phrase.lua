ardour {
	["type"]    = "dsp",
	name        = "Kestrel Test Phrase",
	category    = "Utility",
	license     = "MIT",
	author      = "Kestrel",
	description = [[Plays a fixed phrase of notes on MIDI channel 1, for rendering tests.]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

local rate = 48000
local pos = 0
local notes = { 60, 64, 67, 72 }

function dsp_init (r)
	rate = r
end

-- A note every half second, held for 0.4 s, cycling through the chord.
function dsp_run (_, _, n_samples)
	local cnt = 1
	local period = math.floor (rate / 2)
	local hold = math.floor (rate * 0.4)
	for i = 0, n_samples - 1 do
		local t = pos + i
		local k = t % period
		local note = notes[(math.floor (t / period) % #notes) + 1]
		if k == 0 then
			midiout[cnt] = { time = i + 1, data = { 0x90, note, 100 } }
			cnt = cnt + 1
		elseif k == hold then
			midiout[cnt] = { time = i + 1, data = { 0x80, note, 64 } }
			cnt = cnt + 1
		end
	end
	pos = pos + n_samples
end
