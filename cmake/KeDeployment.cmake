# Deployment values: the built-in production hosts, the keys of the deployment
# and the classroom wire key. Everything defaults to the sandbox on loopback so
# that a fresh build never reaches for the internet; a release build sets them
# on the cmake command line.

set(KE_SANDBOX_PORT "17480" CACHE STRING "Port of the default sandbox on 127.0.0.1")
set(_ke_sandbox "127.0.0.1:${KE_SANDBOX_PORT}")

set(KE_HOST_API          "${_ke_sandbox}" CACHE STRING "Production API host (no scheme, no path)")
set(KE_HOST_STUDY        "${_ke_sandbox}" CACHE STRING "Production study-service host")
set(KE_HOST_MINI_API     "${_ke_sandbox}" CACHE STRING "Production small-class API host")
set(KE_HOST_MINI_H5      "${_ke_sandbox}" CACHE STRING "Production small-class H5 host")
set(KE_HOST_LIVEROOM     "${_ke_sandbox}" CACHE STRING "Production live-room host")
set(KE_HOST_IPLOCATION   "${_ke_sandbox}" CACHE STRING "IP location service host")
set(KE_HOST_HTTPDNS      "${_ke_sandbox}" CACHE STRING "HTTP DNS resolver host")
set(KE_HOST_TRACKING     "${_ke_sandbox}" CACHE STRING "Tracking-record host")
set(KE_HOST_QOS          "${_ke_sandbox}" CACHE STRING "QoS collector host")
set(KE_HOST_TRACKING_TEST "${_ke_sandbox}" CACHE STRING "Tracking-record host of the test environments")
set(KE_HOST_QOS_TEST     "${_ke_sandbox}" CACHE STRING "QoS collector host of the test environments")
set(KE_HOST_CLOCK        "${_ke_sandbox}" CACHE STRING "Server clock host")
set(KE_HOST_LOGUPLOAD    "${_ke_sandbox}" CACHE STRING "Log upload host")
set(KE_HOST_HOMEWORK     "${_ke_sandbox}" CACHE STRING "Homework service host")
set(KE_PROBE_HOST        "127.0.0.1" CACHE STRING "Host the network probe pings")

set(KE_KEY_IPLOCATION    "5d1c7e0a9b3f42e6a8c04d2f71b9e358" CACHE STRING "Key of the IP location service (32 hex)")
set(KE_KEY_IPLOCATION_SECRET "c2a94f17e60b3d85f1a7294ce0d6b83a" CACHE STRING "Secret of the IP location service (32 hex)")
set(KE_KEY_HTTPDNS       "sandbox1" CACHE STRING "DES key of the HTTP DNS resolver (8 bytes)")
set(KE_KEY_HTTPDNS_ID    "100000" CACHE STRING "Account id at the HTTP DNS resolver")
set(KE_KEY_TEXT          "3f9a0c5e7b21d846" CACHE STRING "AES key of the text encryptor (16 hex)")
set(KE_KEY_TEXT_IV       "QuietHarborLight" CACHE STRING "Initialisation vector of the text encryptor (16 letters)")
set(KE_KEY_LIVEROOM_APPID "9d2e6b0f47a1c83e5b90d4f27a6c1e08" CACHE STRING "Application id at the live-room service (32 hex)")
set(KE_KEY_LIVEROOM_APPKEY "6e3b9a1f0c7d4852" CACHE STRING "Application key at the live-room service (16 hex)")
set(KE_KEY_UMENG         "5f2b8c41d09e7a36b14c9e02" CACHE STRING "Statistics key sent when entering a lesson (24 hex)")
set(KE_KEY_TRAIL         "Tr4il8Ky" CACHE STRING "Key shared with the playback program for the pen-trail files (8 characters)")
set(KE_CLASSROOM_FALLBACK "127.0.0.1" CACHE STRING "Classroom server used when the service names none")
set(KE_WIRE_KEY          "Ke1o2Wir" CACHE STRING "Classroom wire key: 8 letters or digits")

if(NOT KE_WIRE_KEY MATCHES "^[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]$")
  message(FATAL_ERROR "KE_WIRE_KEY must be 8 letters or digits, got '${KE_WIRE_KEY}'")
endif()

configure_file(${CMAKE_SOURCE_DIR}/cmake/kedeployment.h.in
               ${CMAKE_BINARY_DIR}/generated/kedeployment.h @ONLY)
add_library(ke_deployment INTERFACE)
target_include_directories(ke_deployment INTERFACE ${CMAKE_BINARY_DIR}/generated)
