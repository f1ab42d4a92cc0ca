// The alarm player: one looping track at a time. The tracks are short tones carried in the joined
// script as data addresses (window.alarmSounds); a page opened from its source files plays them
// from sounds/.
(function (root) {
  'use strict';

  var trackNames = ['alarm', 'error', 'ringer'];
  // States with a track of their own; every other alarm state plays the track of its display class.
  var stateSounds = { 145: 'ringer', 143: 'silent', 1143: 'silent' };
  var trackOfClass = { alarm: 'alarm', error: 'error', lost: 'error' };

  function trackAddress(name) {
    var carried = root.alarmSounds || {};
    return carried[name] || 'sounds/' + name + '.wav';
  }

  // The track an alarm state plays: a track name, "silent", or null for a state without one.
  function soundOfState(stateId) {
    if (Object.prototype.hasOwnProperty.call(stateSounds, stateId)) return stateSounds[stateId];
    var cls = root.deviceModel.displayClass(stateId);
    return cls && trackOfClass[cls] ? trackOfClass[cls] : null;
  }

  function createAlarmPlayer() {
    var audio = document.createElement('audio');
    audio.id = 'alarm-audio';
    audio.loop = true;
    audio.preload = 'auto';
    document.body.appendChild(audio);
    var playing = '';

    return {
      audio: audio,
      // Starts the track in a loop unless one is playing; "lost" plays the "error" track.
      play: function (track) {
        if (playing || !track || track === 'silent') return;
        var name = trackOfClass[track] || track;
        if (trackNames.indexOf(name) < 0) return;
        playing = name;
        audio.src = trackAddress(name);
        var started = audio.play();
        if (started && started.catch) {
          started.catch(function (e) {
            if (root.writeLog) root.writeLog('Alarm sound failed: ' + e.message);
          });
        }
      },
      stop: function () {
        playing = '';
        audio.pause();
        audio.removeAttribute('src');
        audio.load();
      },
      getTrack: function () { return playing; }
    };
  }

  root.soundOfState = soundOfState;
  root.createAlarmPlayer = createAlarmPlayer;
})(window);
