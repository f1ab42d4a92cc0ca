# The page's sources in the order the build joins them (view/CMakeLists.txt). The style sheets
# are css/<name>.css, the script modules js/<name>.js; a module added to the page is added here.
# The host runs the joined script inside one function, so what later host calls reach
# (handlers.start, handlers.msg, handlers.unload ...) is set on window.
set(WARDVIEW_PAGE_CSS styles panel bottom-panel shapes drawing devices)
set(WARDVIEW_PAGE_JS device-model alarm-player geometry blink-clock digest svg-transformation cam-sectors sites drawing context-menu
  message-box modal-dialog dk-dialog icon-dialog text-dialog config-dialog opacity-dialog site-dialog bottom-panel
  network-devices ipmon-dialog ipmon-diagram plan interface)
# The alarm tracks: sounds/<name>.wav, carried in the joined script as data addresses.
set(WARDVIEW_PAGE_SOUNDS alarm error ringer)
