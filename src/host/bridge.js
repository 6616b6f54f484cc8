// Page side of the command bridge. The host injects this text at document start into every page of
// its windows, after putting the window's label, as a JSON string literal, and its message cap in place of the
// tokens below.
//
// Calls go out as JSON text {id, cmd, args}. Answers, events and channel messages come back only as
// already-parsed objects handed to deliver(): nothing the host relays is ever run as script.
(function () {
  "use strict";

  // A page gets one bridge; a second injection (a reload race, a frame) must not replace it.
  if (Object.prototype.hasOwnProperty.call(window, "__QUILLBIRD_IPC__")) return;

  const windowLabel = "__QUILLBIRD_WINDOW_LABEL__";
  // The host's cap on one message, in UTF-8 bytes.
  const maxMessageBytes = __QUILLBIRD_MAX_MESSAGE_BYTES__;

  const pendingCalls = new Map(); // call id -> { resolve, reject }
  const channels = new Map(); // channel id -> { channel, nextIndex, early: Map(index -> message) }
  let nextCallId = 1;
  let nextChannelId = 1;

  function describe(error) {
    return error && typeof error.message === "string" ? error.message : String(error);
  }

  function report(error) {
    // A throwing handler must not stop later messages; the error still reaches the console.
    if (typeof window.reportError === "function") window.reportError(error);
    else setTimeout(function () { throw error; }, 0);
  }

  function post(text) {
    // The host's handler named "ipc": WebKitGTK's own, or the window.ipc that wx publishes under WebView2.
    const webkit = window.webkit;
    if (webkit && webkit.messageHandlers && webkit.messageHandlers.ipc) {
      webkit.messageHandlers.ipc.postMessage(text);
      return;
    }
    const ipc = window.ipc;
    if (ipc && typeof ipc.postMessage === "function") {
      ipc.postMessage(text);
      return;
    }
    const webview = window.chrome && window.chrome.webview;
    if (webview) {
      webview.postMessage(text);
      return;
    }
    throw new Error("The host's message handler is not available.");
  }

  // A lone surrogate has no UTF-8 form: the host could not read a message holding one.
  const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

  function refuseLoneSurrogates(key, value) {
    if (loneSurrogate.test(key) || (typeof value === "string" && loneSurrogate.test(value))) {
      throw new Error("a text holds a lone surrogate");
    }
    return value;
  }

  // A UTF-16 unit takes at most three bytes in UTF-8: only long texts need counting.
  function withinHostCap(text) {
    return text.length * 3 <= maxMessageBytes || new TextEncoder().encode(text).length <= maxMessageBytes;
  }

  // The message text of a call, or an error saying why it cannot be sent.
  function encodeCall(id, cmd, args) {
    const text = JSON.stringify({ id: id, cmd: cmd, args: args === undefined ? {} : args }, refuseLoneSurrogates);
    if (!withinHostCap(text)) {
      throw new Error("the message is larger than " + maxMessageBytes + " bytes");
    }
    return text;
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      if (typeof cmd !== "string") {
        reject("Command name must be a string.");
        return;
      }
      const id = nextCallId++;
      let text;
      try {
        text = encodeCall(id, cmd, args);
      } catch (error) {
        reject("Could not send command " + cmd + ": " + describe(error));
        return;
      }
      pendingCalls.set(id, { resolve: resolve, reject: reject });
      try {
        post(text);
      } catch (error) {
        pendingCalls.delete(id);
        reject("Could not send command " + cmd + ": " + describe(error));
      }
    });
  }

  class Channel {
    constructor() {
      const id = nextChannelId++;
      Object.defineProperty(this, "id", { value: id, enumerable: true });
      this.onmessage = null;
      channels.set(id, { channel: this, nextIndex: 0, early: new Map() });
    }

    toJSON() {
      return { __quillbirdChannel: this.id };
    }
  }
  Object.freeze(Channel.prototype);
  Object.freeze(Channel);

  // Messages may overtake each other on the way; each channel hands them on strictly by index.
  function receive(state, index, message) {
    if (!Number.isInteger(index) || index < state.nextIndex || state.early.has(index)) return;
    state.early.set(index, message);
    while (state.early.has(state.nextIndex)) {
      const next = state.early.get(state.nextIndex);
      state.early.delete(state.nextIndex);
      state.nextIndex += 1;
      const handler = state.channel.onmessage;
      if (typeof handler !== "function") continue;
      try {
        handler.call(state.channel, next);
      } catch (error) {
        report(error);
      }
    }
  }

  function deliver(message) {
    if (message === null || typeof message !== "object") return;
    if (typeof message.id === "number") {
      const call = pendingCalls.get(message.id);
      if (!call) return; // unknown, or already settled
      pendingCalls.delete(message.id);
      if (message.ok === true) call.resolve(message.value === undefined ? null : message.value);
      else call.reject(message.error);
      return;
    }
    if (typeof message.channel === "number") {
      const state = channels.get(message.channel);
      if (state) receive(state, message.index, message.message);
    }
  }

  // Edge hands the host's JSON messages to the page as already-parsed message events.
  const edgeWebView = window.chrome && window.chrome.webview;
  if (edgeWebView && typeof edgeWebView.addEventListener === "function") {
    edgeWebView.addEventListener("message", function (event) {
      deliver(event.data);
    });
  }

  Object.defineProperty(window, "__QUILLBIRD_IPC__", {
    value: Object.freeze({ invoke: invoke, Channel: Channel, deliver: deliver, windowLabel: windowLabel }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
