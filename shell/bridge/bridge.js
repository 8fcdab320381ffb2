(function () {
  "use strict";
  // Runs at document start in the page's main world, top frame only, before
  // any script of the page. Everything it relies on is taken now, so that page
  // code that later replaces a global cannot bend the bridge.
  const page = document;
  const addListener = EventTarget.prototype.addEventListener;
  const ElementType = Element;
  const closest = Element.prototype.closest;
  const getAttribute = Element.prototype.getAttribute;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const fromCharCode = String.fromCharCode;
  const toBase64 = btoa;
  const ArrayBufferType = ArrayBuffer;
  const Bytes = Uint8Array;
  const bytesToBase64 = Uint8Array.prototype.toBase64; // native where the engine has it
  const isView = ArrayBuffer.isView;
  const keys = Object.keys;
  const isArray = Array.isArray;
  const createObject = Object.create;
  const reportError =
    typeof self.reportError === "function"
      ? self.reportError
      : function (error) {
          setTimeout(function () {
            throw error;
          });
        };
  const test = RegExp.prototype.test;
  const NewPromise = Promise;
  const NewMap = Map;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const mapForEach = Map.prototype.forEach;
  const random = Math.random;
  const floor = Math.floor;
  const development = __VELORIANT_DEVELOPMENT__;

  const pending = new NewMap(); // call id -> {resolve, reject}
  const callbacks = new NewMap(); // callback id -> {callback, once}
  let nextCall = 1;
  // Callback ids start anywhere below 2^40 in each document, so that an event sent to the
  // document before finds no callback of this one under its id.
  let nextCallback = 1 + floor(random() * 0x10000000000);

  function errorText(error) {
    return error && typeof error.message === "string" ? error.message : String(error);
  }

  function base64(bytes) {
    if (bytesToBase64) return bytesToBase64.call(bytes);
    let binary = "";
    for (let start = 0; start < bytes.length; start += 0x8000) {
      binary += fromCharCode.apply(null, bytes.subarray(start, start + 0x8000));
    }
    return toBase64(binary);
  }

  // An object's Uint8Array members as "\n<name as JSON>\n<base64>" each, and
  // its other members in an object of their own; nothing when it has none.
  // Base64 is written, sent and read far faster than a JSON array of numbers.
  function splitBytes(args) {
    if (args === null || typeof args !== "object" || isArray(args)) return null;
    const names = keys(args);
    const others = createObject(null);
    let bytes = "";
    for (let i = 0; i < names.length; ++i) {
      const value = args[names[i]];
      if (value instanceof Bytes) bytes += "\n" + stringify(names[i]) + "\n" + base64(value);
      else others[names[i]] = value;
    }
    return bytes ? { others: others, bytes: bytes } : null;
  }

  // 'j' + JSON text; 'b' + base64 for an ArrayBuffer or a typed array; 'm' +
  // JSON text of the members that are not Uint8Arrays, then those.
  function encodeBody(args) {
    if (args instanceof ArrayBufferType) return "b" + base64(new Bytes(args));
    if (isView(args)) return "b" + base64(new Bytes(args.buffer, args.byteOffset, args.byteLength));
    const split = splitBytes(args);
    if (split) return "m" + stringify(split.others) + split.bytes;
    const text = args === undefined ? "{}" : stringify(args);
    if (text === undefined) throw new TypeError("the arguments cannot be written as JSON");
    return "j" + text;
  }

  // The backend's transport, taken before any script of the page can reach it:
  // transport(request, reply) sends one request string and calls `reply` once
  // with the reply string.
  const transport = window["__VELORIANT_TRANSPORT__"];
  delete window["__VELORIANT_TRANSPORT__"];

  // Hands one request ("<call id>\n<command>\n<arguments>") to the transport;
  // `answer` gets the reply, which names the call, or one for that call saying
  // why there is none.
  function send(request, answer) {
    function fail(text) {
      answer(request.slice(0, request.indexOf("\n")) + "\n0" + stringify(text));
    }
    if (typeof transport !== "function") {
      fail("the desktop bridge is not available");
      return;
    }
    try {
      transport(request, function (reply) {
        if (typeof reply === "string") answer(reply);
        else fail("the call got no answer");
      });
    } catch (error) {
      fail(errorText(error));
    }
  }

  // Answers come back as "<call id>\n<'1' value JSON | '0' error JSON string>".
  function settle(reply) {
    const newline = reply.indexOf("\n");
    const id = Number(reply.slice(0, newline));
    const call = mapGet.call(pending, id);
    if (!call) return;
    mapDelete.call(pending, id);
    let value;
    try {
      value = parse(reply.slice(newline + 2));
    } catch (error) {
      call.reject("the answer could not be read: " + errorText(error));
      return;
    }
    if (reply.charAt(newline + 1) === "1") call.resolve(value);
    else call.reject(value);
  }

  // Sends one call; resolves with the command's JSON result, rejects with its error text.
  function call(cmd, args) {
    return new NewPromise(function (resolve, reject) {
      let body;
      try {
        body = encodeBody(args);
      } catch (error) {
        reject(errorText(error));
        return;
      }
      const id = nextCall++;
      mapSet.call(pending, id, { resolve: resolve, reject: reject });
      send(id + "\n" + stringify(String(cmd)) + "\n" + body, settle);
    });
  }

  // The native side forgets a document's subscriptions when the window commits another page. A
  // document that the engine shows again from its back/forward cache is no new one and does not
  // subscribe again by itself, so the bridge does it for it, with the same callbacks; the event
  // ids the page was given keep standing for its subscriptions.
  const subscriptions = new NewMap(); // event id first given -> {event, handler, id now}

  function invoke(cmd, args) {
    const subscribing = cmd === "plugin:event|listen" && args !== null && typeof args === "object";
    if (cmd === "plugin:event|unlisten" && args !== null && typeof args === "object") {
      const subscription = mapGet.call(subscriptions, args.eventId);
      if (subscription) {
        mapDelete.call(subscriptions, args.eventId);
        args = { event: args.event, eventId: subscription.id };
      }
    }
    const answer = call(cmd, args);
    if (!subscribing) return answer;
    const event = args.event;
    const handler = args.handler;
    return answer.then(function (eventId) {
      mapSet.call(subscriptions, eventId, { event: event, handler: handler, id: eventId });
      return eventId;
    });
  }

  addListener.call(window, "pageshow", function (shown) {
    if (!shown.persisted) return;
    mapForEach.call(subscriptions, function (subscription) {
      call("plugin:event|listen", { event: subscription.event, handler: subscription.handler }).then(
        function (eventId) {
          subscription.id = eventId;
        },
        function () {}
      );
    });
  });

  // Registers a callback under an id the native side can call through deliver.
  function transformCallback(callback, once) {
    const id = nextCallback++;
    mapSet.call(callbacks, id, { callback: callback, once: !!once });
    return id;
  }

  function unregisterCallback(id) {
    mapDelete.call(callbacks, id);
  }

  // Several events may arrive in one script; a callback that throws must not
  // keep the others from theirs, so its error is reported, not thrown.
  function deliver(handler, message) {
    const entry = mapGet.call(callbacks, handler);
    if (!entry) return;
    if (entry.once) mapDelete.call(callbacks, handler);
    try {
      entry.callback(message);
    } catch (error) {
      reportError(error);
    }
  }

  // Subscribes `handler` to `event`; resolves with a function that ends the
  // subscription.
  function listen(event, handler) {
    const callbackId = transformCallback(handler);
    return invoke("plugin:event|listen", { event: event, handler: callbackId }).then(
      function (eventId) {
        return function unlisten() {
          unregisterCallback(callbackId);
          return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
        };
      },
      function (error) {
        unregisterCallback(callbackId);
        throw error;
      }
    );
  }

  const ipc = {
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    deliver: deliver,
    listen: listen,
  };
  // Development builds only: a request string as written, to see what the native side makes of
  // requests that invoke never writes; resolves with the reply string.
  if (development) {
    ipc.sendRawRequest = function (request) {
      return new NewPromise(function (resolve) {
        send(String(request), resolve);
      });
    };
  }
  Object.defineProperty(window, "__VELORIANT_IPC__", { value: Object.freeze(ipc) });

  // Links that open a new window go to the desktop's default application.
  const openable = /^(https?:\/\/|mailto:|tel:)/;
  addListener.call(page, "click", function (event) {
    if (event.defaultPrevented || !(event.target instanceof ElementType)) return;
    const link = closest.call(event.target, "a");
    if (!link || link.target !== "_blank" || typeof link.href !== "string") return;
    const href = link.href;
    if (!getAttribute.call(link, "href") || !test.call(openable, href)) return;
    event.preventDefault();
    invoke("plugin:shell|open", { path: href }).catch(function () {});
  });
})();
