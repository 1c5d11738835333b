"""The layers of the pages (web/src), bottom to top, read by check_page_layers.py.

A folder imports its own layer's peers and every layer below it, never one above. In a layer marked
"apart" (the editor's panels) no folder imports another: a piece two of them need moves down into
the workspace or the shared model. A layer marked "surface" (the assistant's editor surface) sits
above the panels but imports none of them: it calls the workspace's commands. A folder of web/src/editor is placed by its own name; the editor
page itself is web/src/editor's own files.
"""

LAYERS = [
    ("assets", ["styles", "locales"], "peers"),
    ("the core bridge", ["core"], "peers"),
    ("the project model", ["project/model"], "peers"),
    ("preferences", ["prefs"], "peers"),
    ("the page kit", ["i18n", "theme", "ui"], "peers"),
    ("the project store, packages and files", ["project"], "peers"),
    ("media", ["media"], "peers"),
    ("the shell frame", ["shell"], "peers"),
    ("the application's features",
     ["usageStats", "updater", "transcription", "recording", "recorderSettings", "recorderWindows"],
     "peers"),
    ("the assistant link", ["assistant"], "peers"),
    # The editor, bottom to top.
    ("the editor's model", ["editor/clip_ops", "editor/transcript"], "peers"),
    ("the editor's render builders", ["editor/render"], "peers"),
    ("the editor's jobs",
     ["editor/export", "editor/audio_enhance", "editor/background_removal", "editor/green_screen"],
     "peers"),
    ("the workspace", ["editor/workspace"], "peers"),
    # Follows the workspace's playhead; the panels that play a source (the preview, the inspector's
    # meter and keying, the media cards, the footage review, the original clip) share it.
    ("the preview's playback engine", ["editor/playback"], "peers"),
    # The composed picture at a playhead, which the preview, the zoom still and the captions'
    # sample draw.
    ("the preview's stage", ["editor/stage"], "peers"),
    ("the panels' shared widgets", ["editor/kit"], "peers"),
    ("the dialogs and views the panels open",
     ["editor/ai_text", "editor/original_clip", "editor/transcription"], "peers"),
    ("panels",
     ["editor/captions", "editor/elements", "editor/footage_review",
      "editor/inspector", "editor/media_pool", "editor/preview",
      "editor/silence", "editor/text", "editor/timeline", "editor/transcript_panel",
      "editor/transitions"],
     "apart"),
    ("the assistant's editor surface", ["editor/agent"], "surface"),
    ("the editor's layout", ["editor/layout"], "peers"),
    ("the editor page", ["editor"], "peers"),
    # The pages that start a window.
    ("the home page", ["home"], "peers"),
    ("the window entries", ["entries"], "peers"),
]

# Imports that still run against the table, each to be moved down and then taken off this list:
# (importing file, imported file), both inside web/src. The check fails on an entry that no longer
# imports, so the list only shrinks.
STILL_TO_MOVE = [
    # The zoom framing control and its styles serve the recorder too; they need a home below the
    # recorder that does not lean on the editor's field kit.
    ("recorderSettings/framing/CameraFramingBlock.tsx", "editor/inspector/inspector.css"),
    ("recorderSettings/framing/CameraFramingBlock.tsx", "editor/inspector/ZoomFramingControl.tsx"),
    ("recording/camera/CameraRecordDialog.tsx", "editor/inspector/ZoomFramingControl.tsx"),
    # The assistant's glow and its styles, shown by the recorder's display indicator.
    ("recorderWindows/DisplayIndicatorView.tsx", "assistant/AgentGlow.tsx"),
    ("recorderWindows/DisplayIndicatorView.tsx", "assistant/assistant.css"),
    # The recorder's bar and camera dialog reach back into the recorder settings' pieces.
    ("recording/bar/recorderAgent.ts", "recorderSettings/settingsState.ts"),
    ("recording/camera/CameraRecordDialog.tsx", "recorderSettings/CountdownControl.tsx"),
    ("recording/camera/CameraRecordDialog.tsx", "recorderSettings/RecordingPermissions.tsx"),
]
